// The screen elements on the picture's pixels: frame, zones, labels, buttons,
// value windows, the parameter list, and the indicators.
#include "ui/grutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "ui/pixels.h"

namespace {

// ---- frame, zones, boxes ----

TEST(Frame, ScreenBackgroundHasARaisedEdge) {
  // Pixels the drawing leaves alone keep the ground colour 4, which none of the elements here use,
  // so both a gap and a stray pixel show.
  Snapshot pic = Drawn([] { ScrBkgr(); }, 4);
  // The white top and left edges are drawn last and take three corners.
  auto want = [](int x, int y) -> uint8_t {
    // The order of these tests settles the corners: (319, 0) and (0, 239) fall under the first one
    // and are 15, which leaves (319, 239) as the one corner in colour 1.
    if (x == 0 || y == 0) return 15;
    if (x == 319 || y == 239) return 1;
    return 14;
  };
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pic.at(x, y), want(x, y)) << x << ", " << y;
  EXPECT_EQ(pic.at(0, 240), 4) << "only the visible picture is cleared";
}

struct Point {
  int x, y;
  uint8_t colour;
};

// Looks at the listed pixels and no others. EXPECT goes on after a mismatch, so one run names
// every wrong point together with its coordinates.
void ExpectPoints(const Snapshot& pic, const std::vector<Point>& points) {
  for (const Point& p : points) EXPECT_EQ(pic.at(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

// The corner points pin down which edge wins where two cross. For instance (39, 31) lies on both
// the inner top and the inner right edge, and must be 0, not 14. The last four points sit one
// pixel outside the frame.
TEST(Frame, SunkenFrameEdgesAndCorners) {
  ExpectPoints(Drawn([] { Sunken(20, 30, 40, 50); }, 4),
               {
                   {20, 30, 1}, {40, 30, 1}, {20, 50, 1},     // outer top and left, ends included
                   {40, 50, 15}, {30, 50, 15}, {40, 40, 15},  // outer bottom and right stay white
                   {39, 49, 14}, {30, 49, 14}, {39, 40, 14},  // inner bottom and right
                   {21, 31, 0}, {39, 31, 0}, {21, 49, 0},     // inner top and left cover their ends
                   {30, 40, 15},                              // the field
                   {19, 30, 4}, {41, 50, 4}, {30, 51, 4}, {30, 29, 4},
               });
  // The same edge pattern as Sunken, with corners (8, 8) and (261, 195).
  ExpectPoints(
      Drawn([] { LogoBkgr(); }, 4),
      {{8, 8, 1}, {261, 195, 15}, {260, 194, 14}, {9, 9, 0}, {100, 100, 15}, {262, 100, 4}});
}

using ZoneFn = void (*)(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t);

// shade is the colour expected on the right and bottom edges. shadow tells whether colour 1 is
// expected beside and below the zone.
struct ZoneCase {
  const char* name;
  ZoneFn fn;
  uint8_t colour, shade;
  bool shadow;
};

TEST(Frame, RaisedZonesShadeAndShadow) {
  // The shade is one below the fill (9 gives 8, 3 gives 2, 14 gives 13), except that FZone1 pairs
  // fill 14 with 1.
  const ZoneCase cases[] = {
      {"FZone1 light grey", FZone1, 14, 1, false},
      {"FZone1 red", FZone1, 9, 8, false},
      {"FZone1S light blue", FZone1S, 3, 2, true},
      {"FZone1S light grey", FZone1S, 14, 13, true},   // no special case with a shadow
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot pic = Drawn([&] { c.fn(20, 30, 60, 50, c.colour); }, 4);
    // Without a shadow the same points must still hold the ground colour.
    uint8_t shadow = c.shadow ? 1 : 4;
    // The shadow is the zone moved by 4 pixels both ways, from (24, 34) to (64, 54). So (61, 33)
    // and (23, 51) lie just before its ends, and (65, 54) and (64, 55) just past its corner.
    ExpectPoints(pic, {
                          {40, 40, c.colour},                                    // fill
                          {40, 50, c.shade}, {60, 40, c.shade}, {60, 50, c.shade},
                          {40, 30, 15}, {20, 40, 15}, {60, 30, 15}, {20, 50, 15},
                          {64, 54, shadow}, {61, 34, shadow}, {24, 51, shadow}, {64, 40, shadow},
                          {61, 33, 4}, {23, 51, 4}, {65, 54, 4}, {64, 55, 4},
                      });
  }
}

// Two outlines: one in colour 1 with corners (20, 30) and (60, 50), and a white one moved right
// and down by a pixel. (61, 30) and (20, 51) touch both but belong to neither, so they keep the
// ground colour.
TEST(Frame, BoxIsAnEtchedOutline) {
  ExpectPoints(Drawn([] { Box(20, 30, 60, 50); }, 4),
               {
                   {20, 30, 1}, {60, 30, 1}, {20, 50, 1}, {60, 50, 1}, {40, 30, 1}, {20, 40, 1},
                   {21, 31, 15}, {61, 31, 15}, {21, 51, 15}, {61, 51, 15}, {40, 51, 15},
                   {61, 40, 15},
                   {21, 50, 15}, {60, 31, 15},   // the white outline covers where the two cross
                   {40, 40, 4}, {22, 32, 4}, {61, 30, 4}, {20, 51, 4},
               });
}

// ---- text alignment, labels, buttons ----

using AlignFn = void (*)(uint16_t, uint8_t, const char*, uint8_t, uint8_t);

// With w from GetTextWidth, which is one less than the sum of the glyph widths, centred text
// starts at x - w / 2 + 1 and right-aligned text at x - w. The case comments count the full glyph
// for RText, hence their + 1: W is 13 wide, so 100 - 12 = 88.
TEST(Text, CentredAndRightAlignedTextStartWhereTheirWidthSays) {
  struct Case {
    const char* name;
    AlignFn fn;
    const char* text;
    uint8_t font;
    // The start column worked out by hand. For an empty text its value does not matter, because
    // the reference draws nothing either.
    int left;
  };
  const Case cases[] = {
      {"CText empty", CText, "", SMALL, 0},         // draws nothing
      {"CText AB", CText, "AB", SMALL, 96},         // width 11: 100 - 5 + 1
      {"CText A SYSTEM", CText, "A", SYSTEM, 98},   // width 6: 100 - 3 + 1
      {"RText A", RText, "A", SMALL, 95},           // one glyph of 6: 100 - 6 + 1
      {"RText W LARGE", RText, "W", LARGE, 88},     // 13 wide
      {"RText empty", RText, "", LARGE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot got = Drawn([&] { c.fn(100, 50, c.text, c.font, 0); });
    Snapshot want = Drawn([&] { Text(static_cast<uint16_t>(c.left), 50, c.text, c.font, 0); });
    EXPECT_EQ(FirstDiff(got, want), "");
  }
}

TEST(Labels, LabelBoxesCarryTheirTextCentred) {
  // "B1" in LARGE is 13 + 13 wide: GetTextWidth 25, half 12.
  Snapshot label = Drawn([] { Label("B1"); });
  // The box runs from 10 to 50, so its centre is 30 and the text starts at 30 - 12 + 1 = 19.
  Snapshot wantLabel = Drawn([] {
    FZone1S(10, 10, 50, 50, 7);
    Text(19, 18, "B1", LARGE, 0);
  });
  EXPECT_EQ(FirstDiff(label, wantLabel), "");
  // Both pictures above get their box from FZone1S, so an error there would cancel out; this pixel
  // below the text checks the fill by itself.
  EXPECT_EQ(label.at(30, 45), 7);
  Snapshot pgm = Drawn([] { PgmLabel("P3"); });
  // The same layout with the centre at 80: 80 - 12 + 1 = 69.
  Snapshot wantPgm = Drawn([] {
    FZone1S(60, 10, 100, 50, 13);
    Text(69, 18, "P3", LARGE, 0);
  });
  EXPECT_EQ(FirstDiff(pgm, wantPgm), "");
  EXPECT_EQ(pgm.at(80, 45), 13);
}

// The strip right of column 264 that holds the four buttons; caption ink is looked for in here.
constexpr Rect kButtonColumn = {265, 5, 319, 239};

TEST(Buttons, FourBoxesAlways) {
  const char* none[kBtns] = {};
  Snapshot pic = Drawn([&] { Buttons(none); });
  // t is the top row of a button: the box covers columns 270 to 310 and rows t to t + 40, its
  // shadow reaches 4 pixels further, and the next button starts 60 rows down.
  for (int t : {10, 70, 130, 190}) {
    SCOPED_TRACE(t);
    ExpectPoints(pic, {{290, t + 20, 3}, {270, t, 15}, {310, t + 40, 2}, {310, t + 20, 2},
                       {314, t + 44, 1}, {290, t + 41, 1}, {269, t + 20, 14}});
  }
  // Colour 13 is the caption colour, so null captions must leave none of it.
  EXPECT_TRUE(InkOf(pic, 13, kButtonColumn).empty());
}

TEST(Buttons, CaptionLinesByKey) {
  struct Line {
    const char* text;
    int top;
  };
  struct Case {
    const char* name;
    // Two entries per key, upper line first: key k uses entries 2k and 2k + 1. With the button's
    // top at t, two lines stand at t + 8 and t + 21 and a lone upper one at t + 15. For F2, t is
    // 70: 78 and 91.
    std::vector<const char*> btns;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"F1 upper alone: one line at 25", {"START"}, {{"START", 25}}},
      {"F2 both: lines at 78 and 91", {nullptr, nullptr, "GO", "TO"}, {{"GO", 78}, {"TO", 91}}},
      {"F4 upper alone: one line at 205",
       {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "END"},
       {{"END", 205}}},
      {"F3 zero-length caption shows nothing", {nullptr, nullptr, nullptr, nullptr, ""}, {}},
      {"F1 and F3", {"A", "B", nullptr, nullptr, "C"}, {{"A", 18}, {"B", 31}, {"C", 145}}},
      {"a lower caption alone keeps its line", {nullptr, nullptr, nullptr, "TO"}, {{"TO", 91}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* btns[kBtns] = {};
    // Entries a case does not list stay null, so Buttons gets a full table of kBtns pointers.
    for (size_t i = 0; i < c.btns.size(); ++i) btns[i] = c.btns[i];
    Snapshot got = Drawn([&] { Buttons(btns); });
    Snapshot want = Drawn([&] {
      for (const Line& l : c.lines) {
        // 290 is the middle of columns 270 to 310; the rest is the centring rule of CText.
        uint16_t w = GetTextWidth(l.text, SYSTEM);
        Text(static_cast<uint16_t>(290 - w / 2 + 1), static_cast<uint8_t>(l.top), l.text, SYSTEM,
             13);
      }
    });
    // The reference has captions but no boxes, so the comparison is limited to caption ink.
    EXPECT_EQ(InkOf(got, 13, kButtonColumn), InkOf(want, 13, kButtonColumn));
  }
}

// ---- value windows ----

TEST(Windows, ValueWindowsPlaceCaptionAndValue) {
  // draw calls the window function under test and want builds the same picture from Sunken and
  // Text at fixed places. Neither lambda captures anything, which lets both be plain function
  // pointers.
  struct Case {
    const char* name;
    void (*draw)();
    void (*want)();
  };
  const Case cases[] = {
      {"WinL: caption at x+5, value ending at x+127", [] { WinL(20, 40, "X", "12.345"); },
       [] {
         Sunken(20, 40, 150, 63);
         Text(25, 45, "X", LARGE, 0);
         // The value ends at 20 + 127 = 147, so it starts at 147 - 74 = 73.
         Text(73, 45, "12.345", LARGE, 0);   // 5 digits of 13 and a point of 10: width 74
       }},
      {"WinS: caption 12 rows above, value centred", [] { WinS(100, 50, "Offset", "100"); },
       [] {
         // WinS is 50 wide and 14 high: 100 + 50 and 50 + 14.
         Sunken(100, 50, 150, 64);
         Text(102, 38, "Offset", SMALL, 0);
         Text(116, 54, "100", SYSTEM, 0);   // width 20: 125 - 10 + 1
       }},
      {"WinS at y 5: the caption wraps to row 249, out of sight",
       [] { WinS(100, 5, "Override", "7"); },
       [] {
         Sunken(100, 5, 150, 19);
         // 5 - 12 is -7, which as an 8-bit row number becomes 249, below the 240 visible rows.
         Text(102, 249, "Override", SMALL, 0);
         Text(123, 9, "7", SYSTEM, 0);   // width 6: 125 - 3 + 1
       }},
      {"PgmInfo", [] { PgmInfo(10, 60, 100, "Program 1"); },
       [] {
         // The third argument is a width, not a right edge: 10 + 100 = 110.
         Sunken(10, 60, 110, 76);
         Text(15, 62, "Program 1", SMALL, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstDiff(Drawn(c.draw), Drawn(c.want)), "");
  }
  Snapshot wrapped = Drawn([] { WinS(100, 5, "Override", "7"); });
  // The snapshot reaches past the visible rows, so the wrapped caption can be found there, and the
  // rows above the window must stay free of its ink.
  EXPECT_FALSE(InkOf(wrapped, 0, {102, 249, 160, 260}).empty());
  EXPECT_TRUE(InkOf(wrapped, 0, {0, 0, 319, 4}).empty());
}

// ---- the parameter list ----

constexpr uint16_t kLX = 20, kLW = 120;
constexpr uint8_t kLY = 10;

// Row tables of exactly n entries, so that a read past the end is caught.
struct Rows {
  // l and r point into the strings of names and values. A copied Rows would still point into the
  // original, so keep the object in place while a list uses it.
  std::vector<std::string> names, values;
  std::vector<const char*> l, r;
  explicit Rows(int n) : names(n), values(n), l(n), r(n) {
    for (int i = 0; i < n; ++i) {
      names[i] = std::to_string(i);
      names[i].insert(names[i].begin(), 'N');   // not "N" + ...: GCC 12 -O3 warns (-Wrestrict) there
      values[i] = std::to_string(i * 7);
      // The pointers are taken once both strings have their final text, since a later change could
      // move the characters.
      l[i] = names[i].c_str();
      r[i] = values[i].c_str();
    }
  }
};

// Rows are 13 pixels apart and the first starts 2 below the window's top: visible row 1 is at 10 +
// 13 + 2 = 25.
uint8_t RowTop(int i) { return static_cast<uint8_t>(kLY + 13 * i + 2); }

// The text rows of visible row i, from the frame to `right` (x+w-7 keeps a
// scrolling list's track out).
constexpr int kFieldRight = kLX + kLW - 2, kTrackLeft = kLX + kLW - 7;
// Both ends of a Rect count, so this covers 12 of the row's 13 pixel rows.
Rect RowRect(int i, int right) { return {kLX + 2, RowTop(i), right, RowTop(i) + 11}; }

Ink RowInk(const Snapshot& pic, int i, uint8_t c, int right = kFieldRight) {
  return InkOf(pic, c, RowRect(i, right));
}

// What a text drawn at x on visible row i leaves there.
Ink TextInk(int i, int x, const char* text, uint8_t c, int right = kFieldRight) {
  // The text is drawn alone on a plain ground and cut to the rectangle RowInk uses, so the two
  // inks compare pixel for pixel.
  Snapshot ref = Drawn([&] { Text(static_cast<uint16_t>(x), RowTop(i), text, SMALL, c); });
  return InkOf(ref, c, RowRect(i, right));
}

// Two inks as one, in InkOf's row-by-row order.
Ink Merge(Ink a, const Ink& b) {
  // Nothing removes duplicates: a pixel found in both inks would be listed twice and match no
  // InkOf result. The merged texts must therefore not overlap.
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end(), [](auto p, auto q) {
    return std::make_pair(p.second, p.first) < std::make_pair(q.second, q.first);
  });
  return a;
}

// Since GetTextWidth is one less than the glyph widths together, right is the last column the
// glyphs take.
int RightAligned(const char* text, int right) { return right - GetTextWidth(text, SMALL); }

bool HasColour(const Snapshot& pic, uint8_t c, Rect r) { return !InkOf(pic, c, r).empty(); }

// H is 13 times the number of visible rows, plus 3: 16 for one row, 42 for three.
void ExpectFrameBottom(const Snapshot& pic, int H) {
  EXPECT_EQ(pic.at(kLX, kLY + H), 1) << "outer left edge reaches y+H";
  EXPECT_EQ(pic.at(kLX + kLW, kLY + H), 15);
  EXPECT_EQ(pic.at(kLX + kLW / 2, kLY + H + 1), 4) << "nothing below the window";
}

// The visible rows are the smaller of h and n. When either is 0 the frame shrinks to its edges, 13
// * 0 + 3 = 3 pixels below the top.
TEST(List, WithoutRowsOnlyTheFrameIsDrawn) {
  struct Case {
    const char* name;
    uint8_t h, n, sel;
  };
  const Case cases[] = {
      {"n 0", 5, 0, 0},
      {"h 0 with rows", 0, 5, 2},
      {"n 1, h 0: no thumb, no division", 0, 1, 0},
      {"n 2, h 0, no selection", 0, 2, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows(c.n);
    // 7 lies beyond n in all these cases, so it would change if an empty list still adjusted or
    // stored the position.
    uint8_t pos = 7;
    Snapshot got = Drawn(
        [&] { List(kLX, kLY, kLW, c.h, rows.l.data(), rows.r.data(), c.n, c.sel, &pos, 0); }, 4);
    Snapshot want = Drawn([] { Sunken(kLX, kLY, kLX + kLW, kLY + 3); }, 4);
    EXPECT_EQ(FirstDiff(got, want), "");
    EXPECT_EQ(pos, 7);
  }
}

TEST(List, OneRowWithoutSelectionOrPosition) {
  Rows rows(1);
  // Selection 2 lies beyond the single row and counts as none; the null values and the null
  // position must both be accepted.
  Snapshot pic =
      Drawn([&] { List(kLX, kLY, kLW, 1, rows.l.data(), nullptr, 1, 2, nullptr, 1); }, 4);
  ExpectFrameBottom(pic, 16);
  Rect inside = {kLX + 2, kLY + 2, kLX + kLW - 2, kLY + 14};
  // 3 and 13 are the bar colours and 9 is the highlighted text, so any of them here would mean a
  // selection was drawn.
  EXPECT_FALSE(HasColour(pic, 3, inside) || HasColour(pic, 13, inside) ||
               HasColour(pic, 9, inside));
  EXPECT_EQ(RowInk(pic, 0, 0), TextInk(0, kLX + 5, "N0", 0));
}

TEST(List, SelectionColoursFollowTheHighlightFlag) {
  struct Case {
    uint8_t hlt, bar, text;
  };
  // 0x40 shows that any set bit turns the highlight on, not bit 0 alone.
  for (const Case& c : {Case{0, 3, 15}, Case{1, 13, 9}, Case{0x40, 13, 9}}) {
    SCOPED_TRACE(c.hlt);
    Rows rows(3);
    Snapshot pic =
        Drawn([&] { List(kLX, kLY, kLW, 5, rows.l.data(), nullptr, 3, 1, nullptr, c.hlt); }, 4);
    // Three rows in a window for five: the frame closes after the rows there are, 13 * 3 + 3 = 42.
    ExpectFrameBottom(pic, 42);
    // Without scrolling the bar spans the field to x+w-2.
    Rect bar = {kLX + 2, RowTop(1), kLX + kLW - 2, RowTop(1) + 12};
    // The bar is 117 columns by 13 rows. When the two colours add up to all 1521 pixels, no third
    // colour is left in it.
    size_t barPixels = InkOf(pic, c.bar, bar).size(), textPixels = InkOf(pic, c.text, bar).size();
    EXPECT_EQ(barPixels + textPixels, size_t(117 * 13)) << "the bar covers the row, under its text";
    EXPECT_EQ(pic.at(kLX + kLW - 1, RowTop(1)), 14) << "the inner right edge stays beside the bar";
    EXPECT_EQ(RowInk(pic, 1, c.text), TextInk(1, kLX + 5, "N1", c.text));
    EXPECT_EQ(RowInk(pic, 0, 0), TextInk(0, kLX + 5, "N0", 0));
    EXPECT_EQ(RowInk(pic, 2, 0), TextInk(2, kLX + 5, "N2", 0));
  }
}

TEST(List, ValuesAlignRightOrTakeAMissingNamesPlace) {
  struct Case {
    const char* name;
    uint8_t n, h;
    // A scrolling list gives 5 columns to its track, so its values end at x + w - 9 instead of x +
    // w - 4.
    int right;   // where a value beside a name ends
  };
  for (const Case& c :
       {Case{"all rows fit", 3, 5, kLX + kLW - 4}, Case{"scrolling", 6, 3, kLX + kLW - 9}}) {
    SCOPED_TRACE(c.name);
    Rows rows(c.n);
    rows.l[1] = nullptr;   // a value without a name
    uint8_t pos = 0;
    Snapshot pic = Drawn(
        [&] { List(kLX, kLY, kLW, c.h, rows.l.data(), rows.r.data(), c.n, 255, &pos, 0); }, 4);
    // The rectangle may take in the track even when scrolling, because the track is drawn in 14
    // and 15 and this looks for colour 0.
    EXPECT_EQ(RowInk(pic, 0, 0),
              Merge(TextInk(0, kLX + 5, "N0", 0), TextInk(0, RightAligned("0", c.right), "0", 0)));
    EXPECT_EQ(RowInk(pic, 1, 0), TextInk(1, kLX + 5, "7", 0));
  }
  // No name column at all: every value stands at x+5.
  Rows rows(2);
  Snapshot pic =
      Drawn([&] { List(kLX, kLY, kLW, 2, nullptr, rows.r.data(), 2, 255, nullptr, 0); }, 4);
  EXPECT_EQ(RowInk(pic, 1, 0), TextInk(1, kLX + 5, "7", 0));
}

// The track's checkerboard, where no thumb covers it.
void ExpectTrack(const Snapshot& pic, int H, int skipFrom = -1, int skipTo = -2) {
  // The pattern depends on the screen row and not on the list's top: row 12 begins with 15, row 13
  // with 14.
  for (int y = kLY + 2; y <= kLY + H - 2; ++y) {
    // The default bounds -1 and -2 form an empty range, so without them no row is skipped.
    if (y >= skipFrom && y <= skipTo) continue;
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(pic.at(kLX + kLW - 6 + i, y), (y + i) % 2 ? 14 : 15)
          << "track column " << i << " row " << y;
  }
}

// top and bottom are screen rows, both part of the thumb. It needs at least 4 rows, or the face
// pixel at top + 2 would fall on the bottom edge.
void ExpectThumb(const Snapshot& pic, int top, int bottom) {
  int l = kLX + kLW - 6, r = kLX + kLW - 2;
  ExpectPoints(pic, {{l, top, 15}, {r, top, 15}, {l, bottom, 15}, {r, bottom, 1},
                     {l + 2, bottom, 1}, {r, top + 1, 1}, {l + 2, top + 2, 14}});
}

TEST(List, ScrollingBringsTheSelectionIntoView) {
  struct Case {
    const char* name;
    uint8_t n, h, sel, pos;
    bool hasPos;
    // The first entry shown. The position is held to n - h at most, then moved just far enough to
    // show the selection: with h 13, entry 13 needs 13 - 13 + 1 = 1, and with h 2, entry 50 needs
    // 49.
    uint8_t wantPos;
    // With L = 13 * h, the thumb's t is L / n but at least 3, and its offset d is (L - t - 1) *
    // sel / (n - 1), in whole numbers. It covers rows d + 2 to d + t + 2: d 91 and t 9 give 93 to
    // 102.
    int thumbTop, thumbBottom;   // relative to y; thumbTop < 0: no thumb
  };
  const Case cases[] = {
      // t = 169 / 14 = 12, d = (156 * 13) / 13 = 156: the thumb ends at y+H-2.
      {"n 14 h 13 sel 13 from 0", 14, 13, 13, 0, true, 1, 158, 170},
      {"n 14 h 13 sel 0 from 1", 14, 13, 0, 1, true, 0, 2, 14},
      {"no position variable: scrolls from the top", 14, 13, 13, 0, false, 1, 158, 170},
      {"n 17 h 12 no selection keeps the position", 17, 12, 255, 3, true, 3, -1, 0},
      {"a position beyond n-h is brought back", 17, 12, 255, 200, true, 5, -1, 0},
      // t = 156 / 17 = 9, d = (146 * 10) / 16 = 91.
      {"beyond n-h with a selection in view", 17, 12, 10, 9, true, 5, 93, 102},
      // t = 26 / 100 = 0, raised to 3; d = (22 * 50) / 99 = 11.
      {"long list, thumb at least 3", 100, 2, 50, 0, true, 49, 13, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows(c.n);
    uint8_t pos = c.pos;
    // Without a position variable, wantPos still says which entries must be on show.
    uint8_t* pp = c.hasPos ? &pos : nullptr;
    Snapshot pic = Drawn(
        [&] { List(kLX, kLY, kLW, c.h, rows.l.data(), rows.r.data(), c.n, c.sel, pp, 0); }, 4);
    int H = 13 * c.h + 3;
    if (c.hasPos) {
      EXPECT_EQ(pos, c.wantPos);
    }
    ExpectFrameBottom(pic, H);
    // Every visible row is matched against the entry it should show, name and value, which proves
    // the scroll position on the picture and not just in pos.
    for (int i = 0; i < c.h; ++i) {
      int k = c.wantPos + i;
      uint8_t colour = k == c.sel ? 15 : 0;
      const char* value = rows.r[k];
      Ink want = Merge(TextInk(i, kLX + 5, rows.l[k], colour, kTrackLeft),
                       TextInk(i, RightAligned(value, kLX + kLW - 9), value, colour, kTrackLeft));
      ASSERT_EQ(RowInk(pic, i, colour, kTrackLeft), want) << "row " << i << " shows entry " << k;
    }
    // Ends at x + w - 7, the last column before the track.
    Rect field = {kLX + 2, kLY + 2, kLX + kLW - 7, kLY + H - 2};
    // A selection of 255 is beyond n, which means that nothing is selected: no bar and no thumb.
    if (c.sel < c.n) {
      int i = c.sel - c.wantPos;
      EXPECT_EQ(pic.at(kLX + 2, RowTop(i)), 3);
      EXPECT_EQ(pic.at(kLX + kLW - 7, RowTop(i) + 12), 3) << "the bar stops short of the track";
      EXPECT_NE(pic.at(kLX + kLW - 6, RowTop(i) + 6), 3);
    } else {
      EXPECT_FALSE(HasColour(pic, 3, field));
    }
    if (c.thumbTop >= 0) {
      ExpectThumb(pic, kLY + c.thumbTop, kLY + c.thumbBottom);
      // The rows under the thumb are left out; the checkerboard must run on right above and below
      // it.
      ExpectTrack(pic, H, kLY + c.thumbTop, kLY + c.thumbBottom);
    } else if (c.sel >= c.n) {
      ExpectTrack(pic, H);   // no thumb anywhere on it
    }
  }
}

TEST(List, ThumbTracksTheSelectionNotThePosition) {
  // n 20, h 4: L 52, t 3 (52 / 20 = 2, raised to 3), d = (48 * sel) / 19.
  Rows rows(20);
  for (uint8_t sel : {0, 7, 19}) {
    SCOPED_TRACE(static_cast<int>(sel));
    uint8_t pos = 0;
    Snapshot pic =
        Drawn([&] { List(kLX, kLY, kLW, 4, rows.l.data(), nullptr, 20, sel, &pos, 0); }, 4);
    // For selection 7, 48 * 7 / 19 = 17, so the thumb covers rows 19 to 22 of the list. For 19, d
    // is 48 and the thumb ends at 53, the track's last row.
    int d = 48 * sel / 19;
    ExpectThumb(pic, kLY + d + 2, kLY + d + 5);
  }
}

// ---- indicators ----

TEST(HandWheel, WheelAndMultiplierMark) {
  // Indexed by mode; 0 stands for no mark.
  const uint8_t marks[] = {0, 0x12, 0x13, 0x14};
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(static_cast<int>(mode));
    Snapshot got = Drawn([&] { HandWheel(50, 60, mode); }, 4);
    Snapshot want = Drawn(
        [&] {
          Char(50, 67, 0x10, SYMBOL, 0);
          Char(50, 67, 0x11, SYMBOL, 13);
          if (marks[mode]) Char(50, 60, marks[mode], SYMBOL, 0);
        },
        4);
    EXPECT_EQ(FirstDiff(got, want), "");
    // Both pictures use the same symbol characters, so they would also match if the glyphs were
    // blank. These checks show that the wheel has ink in both colours and that nothing lies below
    // it.
    EXPECT_TRUE(HasColour(got, 0, {50, 67, 64, 81}) && HasColour(got, 13, {50, 67, 64, 81}));
    EXPECT_TRUE(InkOf(got, 0, {0, 82, 319, 239}).empty());
    EXPECT_EQ(HasColour(got, 0, {50, 60, 64, 66}), mode != 0) << "the mark stands above the wheel";
  }
}

struct BarCase {
  const char* name;
  // The accepted ranges, ends included, are -5 to 238 for x and 0 to 233 for lx and px; outside
  // them the part is not drawn.
  int16_t x, lx, px;
  // In sts, 0x11 makes the posts active, 0x22 lets active ones blink, 0x44 shortens them and 0x80
  // makes the marker blink. blink is the value given to bflag: 0xFF for the lit phase, 0 for the
  // dark one, in which a blinking part turns 14.
  uint8_t sts, blink;
  int marker;            // colour, -1 none
  // A tall post starts at row 191, a short one at 194, just below the marker's last row. It is
  // short where the marker shares a column with it: for x = lx - 1 the marker begins at lx + 13,
  // the lx post's last column, while for x = lx it begins one further right.
  int lxTop, lxColour;   // lxTop 0: no post
  int pxTop, pxColour;
};

TEST(ZBarGraph, MarkerAndPosts) {
  const BarCase cases[] = {
      {"everything out of range", -6, 234, -1, 0, 0xFF, -1, 0, 0, 0, 0},
      {"out of range the other way", 239, -1, 234, 0, 0xFF, -1, 0, 0, 0, 0},
      {"range ends drawn", -5, 233, 0, 0, 0xFF, 11, 191, 14, 191, 14},
      {"marker at its right end, over the px post", 238, 0, 233, 0, 0xFF, 11, 191, 14, 194, 14},
      {"x = lx - 1: lx short", 99, 100, 100, 0, 0xFF, 11, 194, 14, 191, 14},
      {"x = lx - 14: tall", 86, 100, 100, 0, 0xFF, 11, 191, 14, 191, 14},
      {"x = lx = px: both tall", 100, 100, 100, 0, 0xFF, 11, 191, 14, 191, 14},
      {"x = px + 13: px short", 113, 100, 100, 0, 0xFF, 11, 191, 14, 194, 14},
      {"x = px + 14: tall", 114, 100, 100, 0, 0xFF, 11, 191, 14, 191, 14},
      {"short bits", 0, 100, 150, 0x44, 0xFF, 11, 194, 14, 194, 14},
      {"bit 3 means nothing here", 0, 100, 150, 0x08, 0xFF, 11, 191, 14, 191, 14},
      {"active posts are red", 0, 100, 150, 0x11, 0, 11, 191, 9, 191, 9},
      {"blinking posts, lit phase", 0, 100, 150, 0x33, 0xFF, 11, 191, 9, 191, 9},
      {"blinking posts, dark phase", 0, 100, 150, 0x33, 0, 11, 191, 14, 191, 14},
      {"blink bit without active bit", 0, 100, 150, 0x22, 0xFF, 11, 191, 14, 191, 14},
      {"blinking marker, lit phase", 50, 100, 150, 0x80, 0xFF, 11, 191, 14, 191, 14},
      {"blinking marker, dark phase", 50, 100, 150, 0x80, 0, 14, 191, 14, 191, 14},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    // ZBarGraph takes the blink phase from this global, so it is set before the drawing.
    bflag = c.blink;
    Snapshot got = Drawn([&] { ZBarGraph(c.x, c.lx, c.px, c.sts); });
    Snapshot want = Drawn([&] {
      FZone1(8, 187, 261, 190, 14);
      // The marker crosses the bar's rows 187 to 190, so it has to be drawn after it.
      if (c.marker >= 0) FZone1(c.x + 14, 184, c.x + 22, 193, c.marker);
      if (c.lxTop) FZone1(c.lx + 9, c.lxTop, c.lx + 13, 198, c.lxColour);
      if (c.pxTop) FZone1(c.px + 23, c.pxTop, c.px + 27, 198, c.pxColour);
    });
    EXPECT_EQ(FirstDiff(got, want), "");
  }
  // bflag is shared with the other tests, so the phase of the last case must not stay behind.
  bflag = 0;
}

TEST(OldLCD, BytesMapToTheTinyCharacterSet) {
  const uint8_t line1[16] = {0x41, 0x00, 0x1F, 0x80, 0xFF, 0x20, 0x7E, 0x7F,
                             'h',  'i',  '0',  '9',  0x0D, 0xA0, 0x7B, 0x21};
  // Bytes 0x20 to 0x7F move up by 0x80, so 0x41 becomes 0xC1. The others, such as 0x0D and 0xA0,
  // become 0xA0, the same code as a space.
  const uint8_t codes1[16] = {0xC1, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xFE, 0xFF,
                              0xE8, 0xE9, 0xB0, 0xB9, 0xA0, 0xA0, 0xFB, 0xA1};
  const char* line2 = "M74 READY  12:00";
  // Exactly 16 bytes go into each line; the closing zero of line2 is not copied.
  std::memcpy(DATA3.LCD1, line1, 16);
  std::memcpy(DATA3.LCD2, line2, 16);
  Snapshot got = Drawn([] { OldLCD(30, 40); }, 4);
  Snapshot want = Drawn(
      [&] {
        FillWin(32, 42, 130, 61, 5);
        // The frame is two pixels thick and encloses the filled area of columns 32 to 130 and rows
        // 42 to 61.
        for (int r : {40, 41, 62, 63}) HLine(30, 132, static_cast<uint8_t>(r), 0);
        for (int c : {30, 31, 131, 132}) VLine(static_cast<uint16_t>(c), 40, 63, 0);
        for (int i = 0; i < 16; ++i) {
          // Characters are 6 columns apart, starting 4 in from the left edge: the first at 34, the
          // last at 124.
          Char(static_cast<uint16_t>(30 + 6 * i + 4), 44, codes1[i], SYMBOL, 0);
          Char(static_cast<uint16_t>(30 + 6 * i + 4), 53, static_cast<uint8_t>(line2[i] + 0x80),
               SYMBOL, 0);
        }
      },
      4);
  EXPECT_EQ(FirstDiff(got, want), "");
  // The comparison would pass with blank glyphs too, so the first cell must show ink, and the next
  // four, columns 40 to 63, none.
  EXPECT_TRUE(HasColour(got, 0, {34, 44, 39, 50})) << "0x41 draws a glyph";
  EXPECT_TRUE(InkOf(got, 0, {40, 44, 63, 50}).empty()) << "0x00, 0x1F, 0x80, 0xFF are blank";
  // DATA3 is shared by the whole program, so both lines are cleared for the tests that follow.
  std::memset(DATA3.LCD1, 0, 16);
  std::memset(DATA3.LCD2, 0, 16);
}

}  // namespace
