// The four bitmap fonts, built at compile time from their metrics and their
// glyph art (graphics/fonts/), and the glyph-row masks of the text drawing.
//
// The metrics below are the layout contract: every screen positions its texts
// from these widths and heights, so the art must fit them exactly; a glyph
// whose art does not match its cell stops the compilation.
#include "graphics/fonts.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "graphics/fonts/art.h"
#include "graphics/fonts/drawn_glyphs.h"
#include "graphics/fonts/pictograms.h"
#include "graphics/fonts/text_glyphs.h"
#include "graphics/fonts/tiny_glyphs.h"

namespace {

using fontart::Glyph;

struct Metric {
  uint8_t width = 0, height = 0;
  bool blank = false;   // a spacer: advances, draws nothing
};
using Metrics = std::array<Metric, kFontCells>;

constexpr int kSpacerFirst = 0x01, kSpacerLast = 0x0F;
constexpr int kAsciiFirst = 0x20, kAsciiLast = 0x7F;
constexpr int kAsciiCount = kAsciiLast - kAsciiFirst + 1;

// Advances of 0x20..0x7F.
constexpr uint8_t kSystemAscii[kAsciiCount] = {
    7, 5, 6, 6, 6, 7, 7, 5, 6, 6, 8, 6, 5, 6, 5, 7,   // 0x20
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 6, 6, 6, 7,   // 0x30
    8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 7,   // 0x40
    7, 7, 7, 7, 7, 7, 7, 8, 7, 7, 7, 6, 7, 6, 6, 7,   // 0x50
    5, 7, 7, 7, 7, 7, 6, 7, 7, 7, 6, 7, 7, 8, 7, 7,   // 0x60
    7, 7, 6, 7, 6, 7, 7, 8, 7, 7, 7, 6, 5, 6, 7, 8,   // 0x70
};
constexpr uint8_t kSmallAscii[kAsciiCount] = {
    6, 4, 6, 6, 6, 6, 6, 4, 6, 6, 6, 6, 4, 6, 4, 6,   // 0x20
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 6, 5, 6,   // 0x30
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,   // 0x40
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 5, 5, 6,   // 0x50
    4, 6, 6, 6, 6, 6, 5, 6, 6, 6, 5, 5, 6, 6, 6, 6,   // 0x60
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 4, 5, 5, 8,   // 0x70
};
constexpr uint8_t kLargeAscii[kAsciiCount] = {
    14, 10, 12, 12, 16, 16, 16, 10, 12, 12, 12, 12, 10, 12, 10, 14,   // 0x20
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 10, 10, 12, 12, 12, 14,   // 0x30
    0,  13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,   // 0x40
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 14, 12, 12, 14,   // 0x50
    10, 14, 14, 14, 14, 14, 12, 14, 14, 14, 12, 14, 14, 16, 14, 14,   // 0x60
    14, 14, 12, 14, 12, 14, 14, 16, 14, 14, 14, 12, 10, 12, 14, 9,    // 0x70
};

constexpr void Set(Metrics& m, int code, int width, int height, bool blank = false) {
  m[code] = {static_cast<uint8_t>(width), static_cast<uint8_t>(height), blank};
}
constexpr void SetRange(Metrics& m, int first, int last, int width, int height) {
  for (int c = first; c <= last; ++c) Set(m, c, width, height);
}
constexpr void SetAscii(Metrics& m, const uint8_t (&widths)[kAsciiCount], int height) {
  for (int c = kAsciiFirst; c <= kAsciiLast; ++c)
    if (widths[c - kAsciiFirst] != 0) Set(m, c, widths[c - kAsciiFirst], height);
  m[' '].blank = true;
}
// Blank spacers 0x01..0x0F: code n is n * step pixels wide, at most 16.
constexpr void SetSpacers(Metrics& m, int step, int height) {
  for (int n = kSpacerFirst; n <= kSpacerLast; ++n)
    Set(m, n, n * step < 16 ? n * step : 16, height, true);
}
// The Czech letters of Kamenicky 0x80..0xA9, `missing` ended by 0.
constexpr void SetCzech(Metrics& m, int width, int height, const uint8_t* missing) {
  SetRange(m, 0x80, 0xA9, width, height);
  for (; *missing != 0; ++missing) m[*missing] = {};
}

constexpr Metrics SystemMetrics() {
  Metrics m{};
  SetSpacers(m, 1, 12);
  SetAscii(m, kSystemAscii, 12);
  Set(m, 0xA5, 7, 7);                  // smaller per-cent sign
  Set(m, 0xA6, 8, 9);                  // micro sign
  Set(m, 0xAD, 7, 7);                  // smaller minus
  Set(m, 0xAE, 5, 7);                  // smaller point
  SetRange(m, 0xB0, 0xB9, 7, 7);       // smaller digits
  return m;
}

constexpr uint8_t kSmallMissing[] = {0x8A, 0x8C, 0x8D, 0x93, 0x99, 0x9C, 0xA7, 0};

constexpr Metrics SmallMetrics() {
  Metrics m{};
  SetSpacers(m, 1, 12);
  SetAscii(m, kSmallAscii, 12);
  SetCzech(m, 6, 12, kSmallMissing);
  Set(m, 0x83, 8, 12);                 // ď
  Set(m, 0x9F, 7, 12);                 // ť
  Set(m, 0xAD, 6, 7);                  // smaller minus
  Set(m, 0xAE, 5, 7);                  // smaller point
  SetRange(m, 0xB0, 0xB9, 6, 7);       // smaller digits
  Set(m, 0xBD, 8, 7);                  // smaller equals sign
  SetRange(m, 0xC1, 0xDA, 6, 7);       // smaller capitals
  Set(m, 0xDE, 5, 7, true);
  Set(m, 0xDF, 6, 7, true);
  Set(m, 0xE1, 6, 12);                 // sharp s
  Set(m, 0xF0, 12, 12);                // empty check box
  Set(m, 0xF1, 12, 12);                // ticked check box
  Set(m, 0xFE, 4, 7, true);
  Set(m, 0xFF, 6, 7, true);
  return m;
}

constexpr uint8_t kLargeMissing[] = {0x84, 0x8A, 0x8C, 0x8D, 0x8E, 0x93,
                                     0x94, 0x99, 0x9A, 0x9C, 0xA7, 0};

constexpr Metrics LargeMetrics() {
  Metrics m{};
  SetSpacers(m, 2, 24);
  SetAscii(m, kLargeAscii, 24);
  SetCzech(m, 14, 24, kLargeMissing);
  Set(m, 0x81, 15, 24);                // open hand, the manual-operation sign
  Set(m, 0x83, 16, 24);                // ď
  Set(m, 0x9F, 16, 24);                // ť
  Set(m, 0xA9, 12, 24);                // ř
  Set(m, 0xAA, 14, 14);                // multiplication cross
  Set(m, 0xAC, 0, 14);                 // height only: measured, never drawn
  Set(m, 0xAD, 11, 14);                // medium minus
  Set(m, 0xAE, 9, 14);                 // medium point
  Set(m, 0xAF, 0, 14);
  SetRange(m, 0xB0, 0xB9, 11, 14);     // medium digits
  Set(m, 0xBC, 14, 14);                // medium less-than
  Set(m, 0xBD, 14, 14);                // medium equals sign
  Set(m, 0xBE, 14, 14);                // medium greater-than
  Set(m, 0xC1, 11, 14);                // medium A, V, X, Z and dash
  Set(m, 0xCD, 11, 14);
  Set(m, 0xD6, 11, 14);
  Set(m, 0xD8, 11, 14);
  Set(m, 0xDA, 11, 14);
  Set(m, 0xDF, 13, 14, true);
  return m;
}

constexpr Metrics SymbolMetrics() {
  Metrics m{};
  SetRange(m, 0x10, 0x11, 15, 15);     // hand wheel: outline, filling
  SetRange(m, 0x12, 0x14, 15, 6);      // marks 10x, 20x, 100x
  Set(m, 0x15, 5, 1, true);            // gap inside a pictogram string
  for (int c = 0x16; c <= 0x1D; ++c) Set(m, c, c % 2 == 0 ? 14 : 11, 20);   // help pictogram
  SetRange(m, 0x20, 0x25, 16, 24);     // program menu, setting, running cycle
  Set(m, 0x22, 12, 24);
  SetRange(m, 0x30, 0x38, 16, 24);     // machine pictograms
  SetRange(m, 0xA0, 0xFF, 6, 7);       // the tiny character set
  m[0xA0].blank = true;
  return m;
}

// ---- building the cells ----

struct FontImage {
  uint8_t bytes[kFontBytes];
};

// Glyph art for a font: the glyphs of `glyphs` with codes first..last, each
// followed by `pad` blank columns in its cell.
struct ArtSet {
  const Glyph* glyphs;
  size_t count;
  int first = 0, last = kFontCells - 1;
  int pad = 0;
};
template <size_t N>
constexpr ArtSet Art(const Glyph (&glyphs)[N], int first = 0, int last = kFontCells - 1,
                     int pad = 0) {
  return {glyphs, N, first, last, pad};
}

// Not constexpr: reaching one of these during the build is a compile error
// that names the fault.
void glyph_art_for_a_cell_without_glyph() {}
void glyph_art_wider_or_narrower_than_its_cell() {}
void glyph_art_rows_differ_from_cell_height() {}
void glyph_art_has_a_character_other_than_hash_or_dot() {}
void glyph_art_given_twice_for_one_code() {}
void glyph_without_art() {}

constexpr int Length(const char* s) {
  int n = 0;
  while (s[n] != 0) ++n;
  return n;
}

struct Found {
  bool any = false;
  const Glyph* glyph = nullptr;
  int pad = 0;
};

constexpr Found FindArt(std::initializer_list<ArtSet> sets, int code) {
  Found found;
  for (const ArtSet& set : sets) {
    if (code < set.first || code > set.last) continue;
    for (size_t i = 0; i < set.count; ++i)
      if (set.glyphs[i].code == code) {
        if (found.any) glyph_art_given_twice_for_one_code();
        found = {true, &set.glyphs[i], set.pad};
      }
  }
  return found;
}

constexpr void PutWord(uint8_t* at, unsigned value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void PutArt(uint8_t* cell, const Metric& m, const Glyph& g, int pad) {
  int rows = 0;
  while (rows < fontart::kMaxRows && g.rows[rows] != nullptr) ++rows;
  if (rows != m.height) glyph_art_rows_differ_from_cell_height();
  for (int r = 0; r < rows; ++r) {
    const char* row = g.rows[r];
    if (Length(row) + pad != m.width) glyph_art_wider_or_narrower_than_its_cell();
    unsigned word = 0;
    for (int k = 0; k < m.width - pad; ++k) {
      if (row[k] == '#')
        word |= 0x8000u >> k;
      else if (row[k] != '.')
        glyph_art_has_a_character_other_than_hash_or_dot();
    }
    PutWord(cell + 16 + 2 * r, word);
  }
}

constexpr FontImage BuildFont(const Metrics& metrics, std::initializer_list<ArtSet> art) {
  FontImage font{};
  for (int c = 0; c < kFontCells; ++c) {
    const Metric& m = metrics[c];
    uint8_t* cell = font.bytes + c * kFontCellBytes;
    PutWord(cell, m.width);
    PutWord(cell + 2, m.height);
    Found art_of = FindArt(art, c);
    bool drawn = m.width != 0 && m.height != 0 && !m.blank;
    if (art_of.any && !drawn) glyph_art_for_a_cell_without_glyph();
    if (drawn && !art_of.any) glyph_without_art();
    if (art_of.any) PutArt(cell, m, *art_of.glyph, art_of.pad);
  }
  return font;
}

// The smaller digits and signs of SYSTEM and SMALL are glyphs of the tiny
// character set (SYSTEM's with one more blank column).
using fontart::kTinyCharacters;

constexpr FontImage kSystem = BuildFont(
    SystemMetrics(), {Art(fontart::kSystemLetters), Art(fontart::kSystemDrawn),
                      Art(kTinyCharacters, 0xA5, 0xA5, 1), Art(kTinyCharacters, 0xAD, 0xAD, 1),
                      Art(kTinyCharacters, 0xB0, 0xB9, 1)});
constexpr FontImage kSmall = BuildFont(
    SmallMetrics(), {Art(fontart::kSmallLetters), Art(fontart::kSmallDrawn),
                     Art(kTinyCharacters, 0xAD, 0xAD), Art(kTinyCharacters, 0xB0, 0xB9),
                     Art(kTinyCharacters, 0xC1, 0xDA)});
constexpr FontImage kLarge = BuildFont(
    LargeMetrics(),
    {Art(fontart::kLargeLetters), Art(fontart::kLargeMediumForms), Art(fontart::kLargeDrawn)});
constexpr FontImage kSymbol = BuildFont(
    SymbolMetrics(), {Art(fontart::kHandWheel, 0x10, 0x14), Art(fontart::kHelpPictogram, 0x16, 0x1D),
                      Art(fontart::kModePictograms, 0x20, 0x25),
                      Art(fontart::kMachinePictograms, 0x30, 0x38),
                      Art(kTinyCharacters, 0xA1, 0xFF)});

// Glyph-row masks: a glyph row of width w starting at position s of a cell
// covers the bits of positions s..s+w-1 of a 24-bit run over three cells.
enum class Third { kFirst, kSecond, kThird };
constexpr std::array<uint8_t, 128> RowMasks(Third which) {
  std::array<uint8_t, 128> out{};
  for (int w = 1; w <= 16; ++w)
    for (int s = 0; s < 8; ++s) {
      uint32_t run = ((1u << w) - 1) << (24 - w) >> s;
      int shift = which == Third::kFirst ? 16 : which == Third::kSecond ? 8 : 0;
      out[(w - 1) * 8 + s] = static_cast<uint8_t>(run >> shift);
    }
  return out;
}
constexpr auto kMask1 = RowMasks(Third::kFirst);
constexpr auto kMask2 = RowMasks(Third::kSecond);
constexpr auto kMask3 = RowMasks(Third::kThird);

}  // namespace

// The exported arrays are spelled out element by element from the images
// built above, so they stay constant data.
#define M74_E1(a, i) a[i],
#define M74_E4(a, i) M74_E1(a, i) M74_E1(a, i + 1) M74_E1(a, i + 2) M74_E1(a, i + 3)
#define M74_E16(a, i) M74_E4(a, i) M74_E4(a, i + 4) M74_E4(a, i + 8) M74_E4(a, i + 12)
#define M74_E64(a, i) M74_E16(a, i) M74_E16(a, i + 16) M74_E16(a, i + 32) M74_E16(a, i + 48)
#define M74_E256(a, i) M74_E64(a, i) M74_E64(a, i + 64) M74_E64(a, i + 128) M74_E64(a, i + 192)
#define M74_E1K(a, i) \
  M74_E256(a, i) M74_E256(a, i + 256) M74_E256(a, i + 512) M74_E256(a, i + 768)
#define M74_E4K(a, i) \
  M74_E1K(a, i) M74_E1K(a, i + 1024) M74_E1K(a, i + 2048) M74_E1K(a, i + 3072)
#define M74_E16K(a) M74_E4K(a, 0) M74_E4K(a, 4096) M74_E4K(a, 8192) M74_E4K(a, 12288)
#define M74_E128(a) M74_E64(a, 0) M74_E64(a, 64)

static_assert(kFontBytes == 16384);
const uint8_t FontSYSTEM[kFontBytes] = {M74_E16K(kSystem.bytes)};
const uint8_t FontSMALL[kFontBytes] = {M74_E16K(kSmall.bytes)};
const uint8_t FontLARGE[kFontBytes] = {M74_E16K(kLarge.bytes)};
const uint8_t FontSYMBOL[kFontBytes] = {M74_E16K(kSymbol.bytes)};
const uint8_t MASK1[128] = {M74_E128(kMask1)};
const uint8_t MASK2[128] = {M74_E128(kMask2)};
const uint8_t MASK3[128] = {M74_E128(kMask3)};
#undef M74_E1
#undef M74_E4
#undef M74_E16
#undef M74_E64
#undef M74_E256
#undef M74_E1K
#undef M74_E4K
#undef M74_E16K
#undef M74_E128

const uint8_t* FontData(uint8_t font) {
  static const uint8_t* const kFonts[] = {FontSYSTEM, FontSMALL, FontLARGE, FontSYMBOL};
  return font < sizeof kFonts / sizeof kFonts[0] ? kFonts[font] : FontSYSTEM;
}
