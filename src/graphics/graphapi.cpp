// The drawing interface: picture primitives, the presentation of the picture,
// and opening and closing the display with its fixed panel background.
#include "graphics/graphapi.h"

#include <iterator>

#include "graphics/band.h"
#include "graphics/gcemu.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"

namespace {
// Colours travel sign-extended to the low layer, which looks at the low 4 bits.
inline uint16_t Colour(uint8_t c) { return static_cast<uint16_t>(static_cast<int8_t>(c)); }

constexpr int kPictureCells = 40, kPictureLines = 240;

// The panel background, rows 104..375 of the screen: light grey, with the
// blue frame and the black margin around the picture window and the dark grey
// connector bars of the four keys. A row is light grey but for its segments.
constexpr uint32_t kGrey = 0xFFFFFF00, kBlue = 0x0000FF00, kBlack = 0x00000000, kDarkGrey = 0x000000FF;

struct Segment {
  uint8_t first, last;   // cells, inclusive
  uint32_t value;
};
constexpr int kMaxSegments = 6;
struct RowPattern {
  int segments;
  Segment seg[kMaxSegments];
};

constexpr RowPattern kPlain = {0, {}};
constexpr RowPattern kFrameEdge = {1, {{1, 42, kBlue}}};   // x 8..343
constexpr RowPattern kFramed = {3,
                                {{1, 1, 0x0000F000},        // x 8..11 blue, 12..15 black
                                 {2, 41, kBlack},           // margin and picture window
                                 {42, 42, 0x00000F00}}};    // x 336..339 black, 340..343 blue
constexpr RowPattern kFramedBar = {6,
                                   {{1, 1, 0x0000F000},
                                    {2, 41, kBlack},
                                    {42, 42, 0x00000F00},
                                    {43, 43, 0xF0F0F00F},   // x 344..347 grey, 348..351 dark grey
                                    {44, 44, kDarkGrey},
                                    {45, 45, 0x0F0F0FF0}}}; // x 360..363 dark grey, 364..367 grey

struct Band {
  uint16_t first, last;   // screen rows, inclusive
  const RowPattern* pattern;
};
constexpr Band kBands[] = {
    {104, 111, &kPlain},     {112, 115, &kFrameEdge}, {116, 139, &kFramed},
    {140, 159, &kFramedBar}, {160, 199, &kFramed},    {200, 219, &kFramedBar},
    {220, 259, &kFramed},    {260, 279, &kFramedBar}, {280, 319, &kFramed},
    {320, 339, &kFramedBar}, {340, 363, &kFramed},    {364, 367, &kFrameEdge},
    {368, 375, &kPlain},
};
static_assert(kBands[0].first == kPanelFirstRow && std::size(kBands) > 0 &&
              kBands[std::size(kBands) - 1].last == kPanelLastRow);

uint32_t PanelCell(const RowPattern& p, int cell) {
  for (int i = 0; i < p.segments; ++i)
    if (cell >= p.seg[i].first && cell <= p.seg[i].last) return p.seg[i].value;
  return kGrey;
}

// Every address of the rows once, in ascending order.
void DrawPanelBackground() {
  for (const Band& b : kBands) {
    uint32_t row[kRowCells];
    for (int c = 0; c < kRowCells; ++c) row[c] = PanelCell(*b.pattern, c);
    for (int y = b.first; y <= b.last; ++y) WriteCells_(static_cast<uint16_t>(y * kRowCells), row, kRowCells);
  }
}

void DrawSwitchPlate() {
  for (int r = 0; r < kPlateRows; ++r)
    WriteCells_(static_cast<uint16_t>(kPlateBase + r * kRowCells), FnSw[r], kPlateCells);
}
}  // namespace

void Pixel(uint16_t x, uint8_t y, uint8_t color) { PutPixel_(x, y, Colour(color)); }

uint8_t GetPixel(uint16_t x, uint16_t y) { return static_cast<uint8_t>(GetPixel_(x, y)); }

void VLine(uint16_t x, uint8_t ys, uint8_t ye, uint8_t color) { VLine_(x, ys, ye, Colour(color)); }

void HLine(uint16_t xs, uint16_t xe, uint8_t y, uint8_t color) { HLine_(xs, xe, y, Colour(color)); }

void DotVLine(uint16_t x, uint8_t ys, uint8_t ye, uint8_t color, uint8_t mask) {
  DVLine_(x, ys, ye, mask, Colour(color));
}

void DotHLine(uint16_t xs, uint16_t xe, uint8_t y, uint8_t color, uint8_t mask) {
  DHLine_(xs, xe, y, mask, Colour(color));
}

void Line(uint16_t xs, uint8_t ys, uint16_t xe, uint8_t ye, uint8_t color) {
  Line_(xs, ys, xe, ye, Colour(color));
}

void FillWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t color) {
  FillWin_(left, top, right, bottom, Colour(color));
}

// Only the visible 320 x 240; the rest of the buffer keeps what it holds. A
// colour above 15 counts by its low 4 bits, like everywhere else.
void ClrScr(uint8_t color) {
  uint32_t v = cmask[color & 15];
  uint32_t row[kPictureCells];
  for (uint32_t& cell : row) cell = v;
  for (int r = 0; r < kPictureLines; ++r)
    WriteCells_(static_cast<uint16_t>(kPictureBase + r * kRowCells), row, kPictureCells);
}

void Refresh() { Refresh_(kRefreshTarget, kPictureBase); }

// The display mode's own result is not looked at: without the 640 x 480 mode
// the program runs on and shows nothing, the way it did on a PC whose adapter
// could not switch.
int InitGraph() {
  if (InitGC() != 0) return 1;
  InitGraph_(&PALETTE[0][0]);
  DrawPanelBackground();
  DrawSwitchPlate();
  return 0;
}

void CloseGraph() {
  CloseGraph_();
  CloseGC();
}
