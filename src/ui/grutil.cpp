// Screen elements. Each element paints in a fixed order: later steps cover
// earlier ones, which decides the colour of corner and overlap pixels. All y
// arithmetic is 8-bit and wraps, like the picture's y coordinate itself.
#include "ui/grutil.h"

#include "core/records.h"
#include "graphics/graphapi.h"

const char* Btns[kBtns];
bool BlinkLooked;

namespace {

// Palette indices the elements use.
constexpr uint8_t kBlack = 0, kDarkGrey = 1, kLightBlue = 3, kGreen = 5, kCyan = 7, kRed = 9,
                  kMagenta = 11, kYellow = 13, kLightGrey = 14, kWhite = 15;

uint8_t Y(int y) { return static_cast<uint8_t>(y); }
uint16_t X(int x) { return static_cast<uint16_t>(x); }

// Raised edges: the shade along the bottom and right, then white along the
// top and left, so the two top-right and bottom-left corners come out white.
void RaisedEdges(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh, uint8_t shade) {
  HLine(xl, xh, yh, shade);
  VLine(xh, yl, yh, shade);
  HLine(xl, xh, yl, kWhite);
  VLine(xl, yl, yh, kWhite);
}

// Soft-key buttons: four boxes down the right edge, one per function key.
constexpr uint16_t kButtonL = 270, kButtonR = 310, kButtonMid = 290;
constexpr uint8_t kButtonH = 40;
constexpr uint8_t kButtonTops[4] = {10, 70, 130, 190};
constexpr uint8_t kOneLine = 15, kUpperLine = 8, kLowerLine = 21;

// List geometry: 13-pixel rows in SMALL, text 5 pixels in from the left.
constexpr int kPitch = 13, kTextIn = 5;

struct ListStyle {
  uint8_t bar, selected;
};
ListStyle StyleOf(uint8_t hlt) {
  return hlt ? ListStyle{kYellow, kRed} : ListStyle{kLightBlue, kWhite};
}

// One list row at top r: the name left-aligned, the value right-aligned to
// `right`, or in the name's place when the row has no name.
void ListRow(uint16_t x, uint8_t r, uint16_t right, const char* const* ltxt,
             const char* const* rtxt, int k, uint8_t c) {
  const char* name = ltxt ? ltxt[k] : nullptr;
  const char* value = rtxt ? rtxt[k] : nullptr;
  if (name) Text(X(x + kTextIn), r, name, SMALL, c);
  if (!value) return;
  if (name)
    RText(right, r, value, SMALL, c);
  else
    Text(X(x + kTextIn), r, value, SMALL, c);
}

// The scroll position for h visible of n rows (n > h >= 1): first kept within
// 0..n-h, so that every visible row exists whatever the variable held, then
// moved as little as brings the selected row into view.
int ScrollTo(int p, int n, int h, int sel) {
  if (p > n - h) p = n - h;
  if (p > sel)
    p = sel;
  else if (p + h <= sel && sel < n)
    p = sel - h + 1;
  return p;
}

// The scroll thumb shows the selected row's place in the whole list; its
// offset is worked out in unsigned 16 bits. Only a scrolling list (n > h >= 1,
// so n >= 2) has a thumb, which keeps the division by n - 1 safe.
void Thumb(uint16_t x, uint8_t y, uint16_t w, int h, int n, int sel) {
  uint16_t track = static_cast<uint16_t>(kPitch * h);
  uint16_t t = static_cast<uint16_t>(track / n);
  if (t < 3) t = 3;
  uint16_t span = static_cast<uint16_t>(track - t - 1);
  uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(span * sel) / (n - 1));
  FZone1(X(x + w - 6), Y(y + d + 2), X(x + w - 2), Y(y + d + t + 2), kLightGrey);
}

void ScrollingList(uint16_t x, uint8_t y, uint16_t w, int h, const char* const* ltxt,
                   const char* const* rtxt, int n, int sel, uint8_t* pos, ListStyle style) {
  uint8_t H = Y(kPitch * h + 3);
  // The track: a light-grey checkerboard five pixels wide.
  for (int i = 0; i < 5; ++i) DotVLine(X(x + w - 6 + i), Y(y + 2), Y(y + H - 2), kLightGrey, i & 1);
  // Without a position variable the list scrolls from its top.
  int p = ScrollTo(pos ? *pos : 0, n, h, sel);
  if (pos) *pos = static_cast<uint8_t>(p);
  if (sel < n)
    FillWin(X(x + 2), Y(y + kPitch * (sel - p) + 2), X(x + w - 7), Y(y + kPitch * (sel - p) + 14),
            style.bar);
  for (int i = 0; i < h; ++i) {
    int k = p + i;
    uint8_t c = k == sel ? style.selected : kBlack;
    ListRow(x, Y(y + kPitch * i + 2), X(x + w - 9), ltxt, rtxt, k, c);
  }
  if (sel < n) Thumb(x, y, w, h, n, sel);
}

// Z bar graph: the bar, the marker that rides on it, and the two posts.
constexpr int kMarkerMin = -5, kMarkerMax = 238, kPostMin = 0, kPostMax = 233;
constexpr uint8_t kMarkerTop = 184, kMarkerBottom = 193;
constexpr uint8_t kPostTall = 191, kPostShort = 194, kPostBottom = 198;
constexpr uint8_t kMarkerBlinks = 0x80;
constexpr uint8_t kLxActive = 0x01, kLxBlinks = 0x02, kLxShort = 0x04;
constexpr uint8_t kPxActive = 0x10, kPxBlinks = 0x20, kPxShort = 0x40;

// The blink phase's off half, noted as looked at.
bool BlinkOff() {
  BlinkLooked = true;
  return bflag == 0;
}

// A blinking part shows its colour while bflag is set, light grey otherwise.
uint8_t PostColour(uint8_t sts, uint8_t active, uint8_t blinks) {
  if (!(sts & active)) return kLightGrey;
  if ((sts & blinks) && BlinkOff()) return kLightGrey;
  return kRed;
}

// The character display: 16 characters a line in the tiny SYMBOL set.
constexpr int kLcdChars = 16;
constexpr uint8_t kLcdBlank = 0xA0, kLcdShift = 0x80;
constexpr uint8_t kLcdFrameRows[] = {0, 1, 22, 23};   // a black frame two pixels thick
constexpr uint8_t kLcdFrameCols[] = {0, 1, 101, 102};

void LcdLine(uint16_t x, uint8_t y, const uint8_t* line) {
  for (int i = 0; i < kLcdChars; ++i) {
    auto c = static_cast<int8_t>(line[i]);   // 0x80..0xFF count as negative: blank
    uint8_t code = c < 0x20 ? kLcdBlank : static_cast<uint8_t>(c + kLcdShift);
    Char(X(x + 6 * i + 4), y, code, SYMBOL, kBlack);
  }
}

}  // namespace

void CText(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color) {
  uint16_t w = GetTextWidth(str, font);
  Text(X(x - w / 2 + 1), y, str, font, color);
}

void RText(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color) {
  Text(X(x - GetTextWidth(str, font)), y, str, font, color);
}

void ScrBkgr() {
  ClrScr(kLightGrey);
  HLine(0, 319, 239, kDarkGrey);
  VLine(319, 0, 239, kDarkGrey);
  HLine(0, 319, 0, kWhite);
  VLine(0, 0, 239, kWhite);
}

void Sunken(uint16_t x0, uint8_t y0, uint16_t x1, uint8_t y1) {
  FillWin(x0, y0, x1, y1, kWhite);
  HLine(x0, x1, y0, kDarkGrey);
  VLine(x0, y0, y1, kDarkGrey);
  HLine(X(x0 + 1), X(x1 - 1), Y(y1 - 1), kLightGrey);
  VLine(X(x1 - 1), Y(y0 + 1), Y(y1 - 1), kLightGrey);
  HLine(X(x0 + 1), X(x1 - 1), Y(y0 + 1), kBlack);
  VLine(X(x0 + 1), Y(y0 + 1), Y(y1 - 1), kBlack);
}

void LogoBkgr() { Sunken(8, 8, 261, 195); }

void FZone1(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh, uint8_t color) {
  FillWin(xl, yl, xh, yh, color);
  RaisedEdges(xl, yl, xh, yh, color == kLightGrey ? kDarkGrey : static_cast<uint8_t>(color - 1));
}

void FZone1S(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh, uint8_t color) {
  FillWin(X(xl + 4), Y(yl + 4), X(xh + 4), Y(yh + 4), kDarkGrey);
  FillWin(xl, yl, xh, yh, color);
  RaisedEdges(xl, yl, xh, yh, static_cast<uint8_t>(color - 1));
}

void Box(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh) {
  for (int k = 0; k < 2; ++k) {
    uint16_t l = X(xl + k), r = X(xh + k);
    uint8_t t = Y(yl + k), b = Y(yh + k);
    uint8_t c = k ? kWhite : kDarkGrey;
    HLine(l, r, t, c);
    VLine(l, t, b, c);
    VLine(r, t, b, c);
    HLine(l, r, b, c);
  }
}

void Label(const char* L) {
  FZone1S(10, 10, 50, 50, kCyan);
  CText(30, 18, L, LARGE, kBlack);
}

void PgmLabel(const char* P) {
  FZone1S(60, 10, 100, 50, kYellow);
  CText(80, 18, P, LARGE, kBlack);
}

void Buttons(const char* const* BTxt) {
  for (uint8_t t : kButtonTops) FZone1S(kButtonL, t, kButtonR, Y(t + kButtonH), kLightBlue);
  for (int k = 0; k < 4; ++k) {
    uint8_t t = kButtonTops[k];
    const char* a = BTxt[2 * k];
    const char* b = BTxt[2 * k + 1];
    if (b) {
      // A lower caption comes with an upper one; without it the line stays empty.
      if (a) CText(kButtonMid, Y(t + kUpperLine), a, SYSTEM, kYellow);
      CText(kButtonMid, Y(t + kLowerLine), b, SYSTEM, kYellow);
    } else if (a) {
      CText(kButtonMid, Y(t + kOneLine), a, SYSTEM, kYellow);
    }
  }
}

void WinL(uint16_t x, uint8_t y, const char* ltxt, const char* rtxt) {
  Sunken(x, y, X(x + 130), Y(y + 23));
  Text(X(x + 5), Y(y + 5), ltxt, LARGE, kBlack);
  RText(X(x + 127), Y(y + 5), rtxt, LARGE, kBlack);
}

void WinS(uint16_t x, uint8_t y, const char* lbl, const char* txt) {
  Sunken(x, y, X(x + 50), Y(y + 14));
  Text(X(x + 2), Y(y - 12), lbl, SMALL, kBlack);
  CText(X(x + 25), Y(y + 4), txt, SYSTEM, kBlack);
}

void PgmInfo(uint16_t x, uint8_t y, uint16_t w, const char* txt) {
  Sunken(x, y, X(x + w), Y(y + 16));
  Text(X(x + 5), Y(y + 2), txt, SMALL, kBlack);
}

void List(uint16_t x, uint8_t y, uint16_t w, uint8_t h, const char* const* ltxt,
          const char* const* rtxt, uint8_t n, uint8_t sel, uint8_t* pos, uint8_t hlt) {
  if (n < h) h = n;
  ListStyle style = StyleOf(hlt);
  Sunken(x, y, X(x + w), Y(y + kPitch * h + 3));
  // No visible row (n 0, or h 0 whatever n says): the empty window alone, and
  // the scroll position is left as it is.
  if (h == 0) return;
  if (n > h) {
    ScrollingList(x, y, w, h, ltxt, rtxt, n, sel, pos, style);
    return;
  }
  if (sel < n)
    FillWin(X(x + 2), Y(y + kPitch * sel + 2), X(x + w - 2), Y(y + kPitch * sel + 14), style.bar);
  for (int i = 0; i < n; ++i) {
    uint8_t c = i == sel ? style.selected : kBlack;
    ListRow(x, Y(y + kPitch * i + 2), X(x + w - 4), ltxt, rtxt, i, c);
  }
}

void HandWheel(uint16_t x, uint8_t y, uint8_t mode) {
  Char(x, Y(y + 7), 0x10, SYMBOL, kBlack);
  Char(x, Y(y + 7), 0x11, SYMBOL, kYellow);
  if (mode) Char(x, y, static_cast<uint8_t>(0x11 + mode), SYMBOL, kBlack);
}

void ZBarGraph(int16_t x, int16_t lx, int16_t px, uint8_t sts) {
  FZone1(8, 187, 261, 190, kLightGrey);
  if (x >= kMarkerMin && x <= kMarkerMax) {
    uint8_t c = (sts & kMarkerBlinks) && BlinkOff() ? kLightGrey : kMagenta;
    FZone1(X(x + 14), kMarkerTop, X(x + 22), kMarkerBottom, c);
  }
  if (lx >= kPostMin && lx <= kPostMax) {
    bool shortPost = (sts & kLxShort) || (lx - 14 < x && x < lx);
    FZone1(X(lx + 9), shortPost ? kPostShort : kPostTall, X(lx + 13), kPostBottom,
           PostColour(sts, kLxActive, kLxBlinks));
  }
  if (px >= kPostMin && px <= kPostMax) {
    bool shortPost = (sts & kPxShort) || (px < x && x < px + 14);
    FZone1(X(px + 23), shortPost ? kPostShort : kPostTall, X(px + 27), kPostBottom,
           PostColour(sts, kPxActive, kPxBlinks));
  }
}

void OldLCD(uint16_t x, uint8_t y) {
  FillWin(X(x + 2), Y(y + 2), X(x + 100), Y(y + 21), kGreen);
  for (uint8_t r : kLcdFrameRows) HLine(x, X(x + 102), Y(y + r), kBlack);
  for (uint8_t c : kLcdFrameCols) VLine(X(x + c), y, Y(y + 23), kBlack);
  LcdLine(x, Y(y + 4), DATA3.LCD1);
  LcdLine(x, Y(y + 13), DATA3.LCD2);
}
