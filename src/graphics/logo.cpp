// The logo: a one-colour bitmap drawn into the picture.
#include <iterator>

#include "graphics/art.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "graphics/logo_art.h"

namespace {

constexpr int kLogoBytes = 20, kLogoRows = 160;
constexpr uint8_t kLogoColor = 9;   // red

static_assert(std::size(logo_art::kLogo) == kLogoRows &&
              art::Fits(logo_art::kLogo, 8 * kLogoBytes, art::kBitmapChars));
constexpr auto kLogoBits = art::ParseBits<kLogoBytes>(logo_art::kLogo);
static_assert(kLogoRows == 128 + 32 && kLogoBytes == 20, "LOGO lists 128 + 32 rows of 20");

}  // namespace

const uint8_t LOGO[3203] = {kLogoBytes, kLogoRows, kLogoColor,
                            M74_ROWS128(M74_FLAT20, kLogoBits.row, 0)
                                M74_ROWS32(M74_FLAT20, kLogoBits.row, 128)};

static_assert(sizeof LOGO == 3 + kLogoBytes * kLogoRows);

// Only set bits are drawn; the rows wrap at 256 like every picture row.
void Logo(uint8_t x, uint8_t y, const uint8_t* logo) {
  const uint8_t w = logo[0], h = logo[1], color = logo[2];
  const uint8_t* bits = logo + 3;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j, ++bits)
      PutPixelByte_(static_cast<uint16_t>(8 * (x + j)), static_cast<uint8_t>(y + i), *bits, color);
}
