#include "platform/kms/frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace {
uint32_t frame[kMaxFramePixels];
int out_w, out_h;       // the output's mode
int frame_w, frame_h;   // upright: the mode, or its sides swapped for a quarter turn
int turn;               // degrees clockwise
Placement placed;
// The frame column and row where each source column and row begins,
// relative to the placement's corner: one entry more than the source has.
int edge_x[kScreenWidth + 1], edge_y[kScreenHeight + 1];

bool QuarterTurn() { return turn == 90 || turn == 270; }

// Screen rectangle r cut to the shown source: columns x0..x1, rows y0..y1.
bool Cut(const ScreenRect& r, int* x0, int* y0, int* x1, int* y1) {
  const ScreenRect& s = placed.source;
  *x0 = r.x > s.x ? r.x : s.x;
  *y0 = r.y > s.y ? r.y : s.y;
  *x1 = r.x + r.w < s.x + s.w ? r.x + r.w : s.x + s.w;
  *y1 = r.y + r.h < s.y + s.h ? r.y + r.h : s.y + s.h;
  return *x1 > *x0 && *y1 > *y0;
}

// The upright frame pixel shown at output pixel (x, y).
void Upright(int x, int y, int* fx, int* fy) {
  switch (turn) {
    case 90: *fx = y, *fy = out_w - 1 - x; break;
    case 180: *fx = out_w - 1 - x, *fy = out_h - 1 - y; break;
    case 270: *fx = out_h - 1 - y, *fy = x; break;
    default: *fx = x, *fy = y; break;
  }
}

// One output row of frame pixels: consecutive in the frame (0), backwards
// (180), or down or up a column (a quarter turn).
void CopyRow(uint32_t* out, int x, int y, int w) {
  int fx, fy;
  Upright(x, y, &fx, &fy);
  const uint32_t* in = frame + static_cast<ptrdiff_t>(fy) * frame_w + fx;
  switch (turn) {
    case 0: std::memcpy(out, in, static_cast<size_t>(w) * sizeof *out); return;
    case 180:
      for (int i = 0; i < w; ++i) out[i] = in[-i];
      return;
    case 90:
      for (int i = 0; i < w; ++i) out[i] = in[-static_cast<ptrdiff_t>(i) * frame_w];
      return;
    default:
      for (int i = 0; i < w; ++i) out[i] = in[static_cast<ptrdiff_t>(i) * frame_w];
      return;
  }
}
}  // namespace

int FrameReadRotation() {
  const char* v = std::getenv("M74CLCD_ROTATE");
  if (v == nullptr || *v == '\0') return 0;
  for (int r : kRotations) {
    char name[8];
    std::snprintf(name, sizeof name, "%d", r);
    if (std::strcmp(name, v) == 0) return r;
  }
  char line[160];
  std::snprintf(line, sizeof line, "m74clcd: M74CLCD_ROTATE=%.40s is not a choice (0, 90, 180, 270); 0 taken", v);
  ConsoleErr(line);
  return 0;
}

bool FrameOpen(int w, int h, int rotation, const ViewSetting& view) {
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxFramePixels) return false;
  out_w = w;
  out_h = h;
  turn = rotation;
  frame_w = QuarterTurn() ? h : w;
  frame_h = QuarterTurn() ? w : h;
  placed = PlaceView(frame_w, frame_h, view);
  for (int k = 0; k <= placed.source.w; ++k) edge_x[k] = BlockEdge(k, placed.source.w, placed.w);
  for (int k = 0; k <= placed.source.h; ++k) edge_y[k] = BlockEdge(k, placed.source.h, placed.h);
  std::memset(frame, 0, static_cast<size_t>(frame_w) * frame_h * sizeof frame[0]);
  return true;
}

int FrameWidth() { return frame_w; }
int FrameHeight() { return frame_h; }
Placement FramePlacement() { return placed; }

// Every screen pixel of the rectangle as its block: one frame row built from
// the colour indices, copied to the rows below it. A frame smaller than the
// source (a mode under 640 x 480) shows what fits from its corner.
ScreenRect FrameDraw(const uint8_t* index, const uint32_t colour[16], const ScreenRect& r) {
  int x0, y0, x1, y1;
  if (!Cut(r, &x0, &y0, &x1, &y1)) return {0, 0, 0, 0};
  const ScreenRect& s = placed.source;
  const int left = placed.x + edge_x[x0 - s.x], right_edge = placed.x + edge_x[x1 - s.x];
  const int right = right_edge < frame_w ? right_edge : frame_w;
  if (right <= left) return {0, 0, 0, 0};
  int top = frame_h, bottom = 0;
  for (int y = y0; y < y1; ++y) {
    const int row0 = placed.y + edge_y[y - s.y];
    int row1 = placed.y + edge_y[y + 1 - s.y];
    if (row1 > frame_h) row1 = frame_h;
    if (row0 >= row1) continue;
    uint32_t* first = frame + static_cast<ptrdiff_t>(row0) * frame_w;
    const uint8_t* in = index + y * kScreenWidth;
    for (int x = x0; x < x1; ++x) {
      const int c0 = placed.x + edge_x[x - s.x];
      int c1 = placed.x + edge_x[x + 1 - s.x];
      if (c1 > frame_w) c1 = frame_w;
      const uint32_t p = colour[in[x] & 15];
      for (int c = c0; c < c1; ++c) first[c] = p;
    }
    for (int row = row0 + 1; row < row1; ++row)
      std::memcpy(frame + static_cast<ptrdiff_t>(row) * frame_w + left, first + left,
                  static_cast<size_t>(right - left) * sizeof frame[0]);
    if (row0 < top) top = row0;
    if (row1 > bottom) bottom = row1;
  }
  if (bottom <= top) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

void FrameDrawAll(const uint8_t* index, const uint32_t colour[16]) {
  std::memset(frame, 0, static_cast<size_t>(frame_w) * frame_h * sizeof frame[0]);
  FrameDraw(index, colour, kWholeScreen);
}

ScreenRect FrameOnOutput(const ScreenRect& r) {
  switch (turn) {
    case 90: return {out_w - r.y - r.h, r.x, r.h, r.w};
    case 180: return {out_w - r.x - r.w, out_h - r.y - r.h, r.w, r.h};
    case 270: return {r.y, out_h - r.x - r.w, r.h, r.w};
    default: return r;
  }
}

void FrameCopy(const ScreenRect& r, uint8_t* buffer, int pitch) {
  const ScreenRect o = FrameOnOutput(r);
  if (o.w <= 0 || o.h <= 0 || o.x < 0 || o.y < 0 || o.x + o.w > out_w || o.y + o.h > out_h) return;
  for (int y = o.y; y < o.y + o.h; ++y)
    CopyRow(reinterpret_cast<uint32_t*>(buffer + static_cast<ptrdiff_t>(y) * pitch) + o.x, o.x, y, o.w);
}

bool FrameToScreen(int x, int y, int* sx, int* sy) {
  if (x < 0 || y < 0 || x >= out_w || y >= out_h) return false;
  int fx, fy;
  Upright(x, y, &fx, &fy);
  return WindowToScreen(placed, fx, fy, sx, sy);
}
