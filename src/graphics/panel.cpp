// The operator panel: the four keys and the selector switch, drawn straight
// onto the screen and only where they changed.
#include "graphics/panel.h"

#include <array>
#include <iterator>

#include "graphics/art.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "graphics/panel_art.h"

namespace {

constexpr int kKeyWidth = 8 * kKeyCells, kSwitchWidth = 8 * kSwitchCells, kPlateWidth = 8 * kPlateCells;
constexpr int kKeys = 4, kSwitchPositions = 5;

using KeyPixels = art::Pixels<kKeyWidth, kKeyRows>;
using SwitchPixels = art::Pixels<kSwitchWidth, kSwitchRows>;
using PlatePixels = art::Pixels<kPlateWidth, kPlateRows>;

// --- keys ---------------------------------------------------------------

constexpr int kGlyphWidth = 8, kGlyphRows = 14;
using GlyphArt = const char* const[kGlyphRows];
constexpr const GlyphArt* kDigit[kKeys] = {&panel_art::kGlyph1, &panel_art::kGlyph2,
                                           &panel_art::kGlyph3, &panel_art::kGlyph4};
// Where the label's "F" begins on the released key; the digit follows after a
// gap. Pressed, the label sits one pixel further right.
constexpr int kLabelX = 14, kLabelY = 17, kLabelGap = 3;

static_assert(std::size(panel_art::kKeyReleased) == kKeyRows &&
              art::Fits(panel_art::kKeyReleased, kKeyWidth, art::kPanelChars));
static_assert(std::size(panel_art::kKeyPressed) == kKeyRows &&
              art::Fits(panel_art::kKeyPressed, kKeyWidth, art::kPanelChars));
static_assert(art::Fits(panel_art::kGlyphF, kGlyphWidth, art::kBitmapChars));
static_assert(art::Fits(panel_art::kGlyph1, kGlyphWidth, art::kBitmapChars) &&
              art::Fits(panel_art::kGlyph2, kGlyphWidth, art::kBitmapChars) &&
              art::Fits(panel_art::kGlyph3, kGlyphWidth, art::kBitmapChars) &&
              art::Fits(panel_art::kGlyph4, kGlyphWidth, art::kBitmapChars));

struct Key {
  KeyPixels pixels;
  bool label_on_face;   // every label pixel landed on the light grey cap
};

constexpr void Stamp(Key& key, const GlyphArt& glyph, int x0, int y0) {
  for (int y = 0; y < kGlyphRows; ++y)
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (glyph[y][x] != '#') continue;
      uint8_t& px = key.pixels.c[y0 + y][x0 + x];
      if (px != art::PanelColor('.')) key.label_on_face = false;
      px = art::PanelColor('#');
    }
}

constexpr Key MakeKey(int key, bool pressed) {
  Key k{art::ParsePanel<kKeyWidth>(pressed ? panel_art::kKeyPressed : panel_art::kKeyReleased),
        true};
  const int x = kLabelX + (pressed ? 1 : 0);
  Stamp(k, panel_art::kGlyphF, x, kLabelY);
  Stamp(k, *kDigit[key], x + kGlyphWidth + kLabelGap, kLabelY);
  return k;
}

constexpr bool LabelsOnFace() {
  for (int key = 0; key < kKeys; ++key)
    if (!MakeKey(key, false).label_on_face || !MakeKey(key, true).label_on_face) return false;
  return true;
}
static_assert(LabelsOnFace(), "a key label runs off the light grey cap");

using KeyTable = art::Planar<kKeyRows, kKeyCells>;
constexpr std::array<std::array<KeyTable, 2>, kKeys> MakeKeys() {
  std::array<std::array<KeyTable, 2>, kKeys> t{};
  for (int key = 0; key < kKeys; ++key)
    for (int state = 0; state < 2; ++state) t[key][state] = art::Pack(MakeKey(key, state != 0).pixels);
  return t;
}
constexpr auto kKeyTables = MakeKeys();

// --- selector switch and its plate ---------------------------------------

static_assert(std::size(panel_art::kPlate) == kPlateRows &&
              art::Fits(panel_art::kPlate, kPlateWidth, art::kPanelChars));
constexpr PlatePixels kPlatePixels = art::ParsePanel<kPlateWidth>(panel_art::kPlate);

using SwitchArt = const char* const[kSwitchRows];
constexpr const SwitchArt* kSwitchArt[kSwitchPositions] = {
    &panel_art::kSwitch0, &panel_art::kSwitch1, &panel_art::kSwitch2, &panel_art::kSwitch3,
    &panel_art::kSwitch4};

constexpr bool SwitchArtFits() {
  for (const SwitchArt* a : kSwitchArt)
    if (!art::Fits(*a, kSwitchWidth, art::kPanelChars)) return false;
  return true;
}
static_assert(SwitchArtFits());

// The switch rectangle inside the plate.
constexpr int kSwitchInPlate = kSwitchBase - kPlateBase;
constexpr int kSwitchTop = kSwitchInPlate / kRowCells, kSwitchLeft = 8 * (kSwitchInPlate % kRowCells);
static_assert(kSwitchLeft + kSwitchWidth <= kPlateWidth && kSwitchTop + kSwitchRows <= kPlateRows);

// A switch picture is the plate with the pointer painted black on the knob's
// dark grey face: anything else would show a seam when the switch turns.
constexpr bool MatchesPlate(const SwitchPixels& s) {
  for (int y = 0; y < kSwitchRows; ++y)
    for (int x = 0; x < kSwitchWidth; ++x) {
      const uint8_t a = s.c[y][x], b = kPlatePixels.c[kSwitchTop + y][kSwitchLeft + x];
      if (a != b && !(a == art::PanelColor('#') && b == art::PanelColor('-'))) return false;
    }
  return true;
}

using SwitchTable = art::Planar<kSwitchRows, kSwitchCells>;
struct Switches {
  std::array<SwitchTable, kSwitchPositions> table;
  bool on_plate;
};
constexpr Switches MakeSwitches() {
  Switches s{{}, true};
  for (int p = 0; p < kSwitchPositions; ++p) {
    const SwitchPixels px = art::ParsePanel<kSwitchWidth>(*kSwitchArt[p]);
    s.on_plate = s.on_plate && MatchesPlate(px);
    s.table[p] = art::Pack(px);
  }
  return s;
}
constexpr Switches kSwitches = MakeSwitches();
static_assert(kSwitches.on_plate, "a switch picture differs from the plate beyond the pointer");

constexpr auto kPlateTable = art::Pack(kPlatePixels);
static_assert(kPlateRows == 128 + 8 && kPlateCells == 20, "FnSw lists 128 + 8 rows of 20");

// --- drawing ----------------------------------------------------------------

int16_t* const kKeyDrawn[kKeys] = {&Fn1F, &Fn2F, &Fn3F, &Fn4F};

template <int Rows, int Cells>
void Put(uint16_t base, const uint32_t (&picture)[Rows][Cells]) {
  for (int r = 0; r < Rows; ++r) WriteCells_(static_cast<uint16_t>(base + r * kRowCells), picture[r], Cells);
}

// Any state but 0 shows the key pressed, so that no state can reach outside
// the table.
void DrawKey(int key, int16_t fn) {
  const int16_t state = fn != 0 ? 1 : 0;
  if (state == *kKeyDrawn[key]) return;
  *kKeyDrawn[key] = state;
  Put(kKeyBase[key], *FKP[key][state]);
}

}  // namespace

const KeyPicture* const FKP[4][2] = {
    {&kKeyTables[0][0].cell, &kKeyTables[0][1].cell}, {&kKeyTables[1][0].cell, &kKeyTables[1][1].cell},
    {&kKeyTables[2][0].cell, &kKeyTables[2][1].cell}, {&kKeyTables[3][0].cell, &kKeyTables[3][1].cell}};
const SwitchPicture* const FSP[5] = {&kSwitches.table[0].cell, &kSwitches.table[1].cell,
                                     &kSwitches.table[2].cell, &kSwitches.table[3].cell,
                                     &kSwitches.table[4].cell};
const uint32_t FnSw[kPlateRows][kPlateCells] = {M74_ROWS128(M74_ROW20, kPlateTable.cell, 0)
                                                    M74_ROWS8(M74_ROW20, kPlateTable.cell, 128)};

int16_t Fn1F = -1, Fn2F = -1, Fn3F = -1, Fn4F = -1, FnSwF = -1;

// A position outside 0..4 draws nothing and leaves the cache as it is: the
// screen keeps showing the last position drawn.
void DispPnl(int16_t fn1, int16_t fn2, int16_t fn3, int16_t fn4, int16_t fnsw) {
  DrawKey(0, fn1);
  DrawKey(1, fn2);
  DrawKey(2, fn3);
  DrawKey(3, fn4);
  if (fnsw < 0 || fnsw >= kSwitchPositions || fnsw == FnSwF) return;
  FnSwF = fnsw;
  Put(kSwitchBase, *FSP[fnsw]);
}
