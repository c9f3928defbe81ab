#include "platform/sdl/present.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/common/region.h"
#include "platform/display.h"

namespace {
// Video drivers with a framebuffer of their own: SDL_GetWindowSurface draws
// straight into it. On the others SDL would fake a surface with a renderer
// of its own that uploads the whole window on every update; there our own
// renderer uploads only the changed part of a texture of the scaled picture.
constexpr std::string_view kSurfaceDrivers[] = {"x11", "dummy", "offscreen"};

constexpr ScreenRect kWhole = kWholeScreen;
constexpr int kMaxRects = 64;   // more rectangles in one present are pushed as the whole screen

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;    // the renderer's picture at its size in the window
int texture_w, texture_h;
SDL_Surface* surface;    // the window surface as last drawn into
int surface_w, surface_h;
bool on_surface;


// --- where the screen lies in the window

// The window pixel where each source column and row begins, relative to the
// placement's corner: one entry more than the source has pixels.
Placement placed;
int edge_x[kScreenWidth + 1], edge_y[kScreenHeight + 1];
int placed_w = -1, placed_h = -1;

void Place(int w, int h) {
  if (w == placed_w && h == placed_h) return;
  placed_w = w;
  placed_h = h;
  placed = PlaceView(w, h, PresentView());
  for (int k = 0; k <= placed.source.w; ++k) edge_x[k] = BlockEdge(k, placed.source.w, placed.w);
  for (int k = 0; k <= placed.source.h; ++k) edge_y[k] = BlockEdge(k, placed.source.h, placed.h);
}

// The source columns (or rows) from..to whose blocks end inside `limit`
// window pixels: only a window smaller than the source cuts any off.
int FittingEnd(const int* edge, int origin, int from, int to, int corner, int limit) {
  while (to > from && corner + edge[to - origin] > limit) --to;
  return to;
}

// --- drawing into pixels of the window's size

// Window pixels held in memory: those of `area` (the whole window surface, or
// the locked part of the texture), `bytes` each.
struct Canvas {
  uint8_t* pixels;
  int pitch, bytes;
  SDL_Rect area;
  uint8_t* At(int x, int y) const {
    return pixels + static_cast<ptrdiff_t>(y - area.y) * pitch + static_cast<ptrdiff_t>(x - area.x) * bytes;
  }
};

// Screen rectangle r cut to the source and to a window of w x h pixels: the
// screen columns x0..x1 and rows y0..y1 (ends exclusive) whose blocks are
// drawn whole, and the window rectangle they cover (w or h 0: none).
struct Span {
  int x0, x1, y0, y1;
  SDL_Rect out;
};

Span SpanOf(const ScreenRect& r, int w, int h) {
  const ScreenRect& s = placed.source;
  Span sp{};
  sp.x0 = r.x > s.x ? r.x : s.x;
  sp.y0 = r.y > s.y ? r.y : s.y;
  sp.x1 = FittingEnd(edge_x, s.x, sp.x0, r.x + r.w < s.x + s.w ? r.x + r.w : s.x + s.w, placed.x, w);
  sp.y1 = FittingEnd(edge_y, s.y, sp.y0, r.y + r.h < s.y + s.h ? r.y + r.h : s.y + s.h, placed.y, h);
  if (sp.x1 <= sp.x0 || sp.y1 <= sp.y0) return sp;
  const int left = placed.x + edge_x[sp.x0 - s.x], top = placed.y + edge_y[sp.y0 - s.y];
  sp.out = {left, top, placed.x + edge_x[sp.x1 - s.x] - left, placed.y + edge_y[sp.y1 - s.y] - top};
  return sp;
}

// Every screen pixel of the span as its block: one window row built from the
// colour indices, copied to the rows below it.
template <typename Pixel>
void Fill(const Canvas& c, const Span& sp, const uint8_t* index, const Pixel mapped[16]) {
  const ScreenRect& s = placed.source;
  const size_t bytes = static_cast<size_t>(sp.out.w) * sizeof(Pixel);
  for (int y = sp.y0; y < sp.y1; ++y) {
    const int top = placed.y + edge_y[y - s.y], bottom = placed.y + edge_y[y + 1 - s.y];
    uint8_t* first = c.At(sp.out.x, top);
    auto* out = reinterpret_cast<Pixel*>(first);
    const uint8_t* in = index + y * kScreenWidth;
    for (int x = sp.x0; x < sp.x1; ++x) {
      const Pixel p = mapped[in[x]];
      for (int k = edge_x[x + 1 - s.x] - edge_x[x - s.x]; k > 0; --k) *out++ = p;
    }
    for (int row = top + 1; row < bottom; ++row) std::memcpy(c.At(sp.out.x, row), first, bytes);
  }
}

// The 16 colours in the canvas's pixel format.
template <typename Pixel>
void MapColours(const SDL_PixelFormat* f, const uint32_t colour[16], Pixel mapped[16]) {
  for (int k = 0; k < 16; ++k)
    mapped[k] = static_cast<Pixel>(SDL_MapRGB(f, static_cast<Uint8>(colour[k] >> 16),
                                              static_cast<Uint8>(colour[k] >> 8),
                                              static_cast<Uint8>(colour[k])));
}

void Draw(const Canvas& c, const SDL_PixelFormat* f, const Span& sp, const uint8_t* index,
          const uint32_t colour[16]) {
  if (c.bytes == 4) {
    uint32_t mapped[16];
    MapColours(f, colour, mapped);
    return Fill(c, sp, index, mapped);
  }
  uint16_t mapped[16];
  MapColours(f, colour, mapped);
  Fill(c, sp, index, mapped);
}

// All of the canvas black.
void Clear(const Canvas& c) {
  for (int y = c.area.y; y < c.area.y + c.area.h; ++y)
    std::memset(c.At(c.area.x, y), 0, static_cast<size_t>(c.area.w) * c.bytes);
}

bool DriverHasFramebuffer() {
  const char* name = SDL_GetCurrentVideoDriver();
  if (name == nullptr) return false;
  for (std::string_view d : kSurfaceDrivers)
    if (d == name) return true;
  return false;
}

// --- the window surface

// The window surface's pixels must be 32 or 16 bits wide.
bool SurfaceUsable(const SDL_Surface* s) {
  return s && (s->format->BytesPerPixel == 4 || s->format->BytesPerPixel == 2);
}

// The surface SDL has for the window now: after a change of size it is a new
// one, and drawn whole.
SDL_Surface* CurrentSurface(bool* fresh) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!SurfaceUsable(s)) return nullptr;
  *fresh = s != surface || s->w != surface_w || s->h != surface_h;
  surface = s;
  surface_w = s->w;
  surface_h = s->h;
  Place(s->w, s->h);
  return s;
}

Canvas SurfaceCanvas(SDL_Surface* s) {
  return {static_cast<uint8_t*>(s->pixels), s->pitch, s->format->BytesPerPixel, {0, 0, s->w, s->h}};
}

void SurfaceWindow(const uint8_t* index, const uint32_t colour[16]) {
  bool fresh;
  SDL_Surface* s = CurrentSurface(&fresh);
  if (s == nullptr) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  const Canvas c = SurfaceCanvas(s);
  Clear(c);
  Draw(c, s->format, SpanOf(kWhole, s->w, s->h), index, colour);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(window);
}

void SurfaceRects(const uint8_t* index, const uint32_t colour[16], const ScreenRect* rects, int n) {
  bool fresh;
  SDL_Surface* s = CurrentSurface(&fresh);
  if (s == nullptr) return;
  if (fresh || n > kMaxRects) return SurfaceWindow(index, colour);
  SDL_Rect out[kMaxRects];
  int m = 0;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  const Canvas c = SurfaceCanvas(s);
  for (int i = 0; i < n; ++i) {
    const Span sp = SpanOf(rects[i], s->w, s->h);
    if (sp.out.w <= 0 || sp.out.h <= 0) continue;
    Draw(c, s->format, sp, index, colour);
    out[m++] = sp.out;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (m > 0) SDL_UpdateWindowSurfaceRects(window, out, m);
}

// --- the renderer

// The texture's pixels: 0xRRGGBB in 32 bits, the colours as they come.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_RGB888;
SDL_PixelFormat* texture_format;

bool OpenRenderer() {
  renderer = SDL_CreateRenderer(window, -1, 0);
  texture_format = SDL_AllocFormat(kTextureFormat);
  return renderer != nullptr && texture_format != nullptr;
}

// The renderer's output size now, and a texture the size of the placed
// picture in it, made anew when that changes (and then drawn whole); false
// when none can be had.
int output_w, output_h;
bool CurrentTexture(bool* fresh) {
  if (SDL_GetRendererOutputSize(renderer, &output_w, &output_h) != 0 || output_w <= 0 || output_h <= 0)
    return false;
  Place(output_w, output_h);
  *fresh = texture == nullptr || placed.w != texture_w || placed.h != texture_h;
  if (*fresh) {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, kTextureFormat, SDL_TEXTUREACCESS_STREAMING, placed.w,
                                placed.h);
    texture_w = placed.w;
    texture_h = placed.h;
  }
  return texture != nullptr;
}

// The window pixels of `area` (inside the placed picture), for drawing into:
// the texture holds the picture from its corner.
bool LockTexture(const SDL_Rect& area, Canvas* c) {
  const SDL_Rect in_texture = {area.x - placed.x, area.y - placed.y, area.w, area.h};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, &in_texture, &pixels, &pitch) != 0) return false;
  *c = {static_cast<uint8_t*>(pixels), pitch, 4, area};
  return true;
}

// The texture copied 1:1 to its place, black around it.
void RendererShow() {
  const SDL_Rect place = {placed.x, placed.y, texture_w, texture_h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &place);
  SDL_RenderPresent(renderer);
}

void RendererWindow(const uint8_t* index, const uint32_t colour[16]) {
  bool fresh;
  if (!CurrentTexture(&fresh)) return;
  Canvas c;
  if (!LockTexture({placed.x, placed.y, texture_w, texture_h}, &c)) return;
  Clear(c);   // what a window smaller than the picture cuts off
  Draw(c, texture_format, SpanOf(kWhole, output_w, output_h), index, colour);
  SDL_UnlockTexture(texture);
  RendererShow();
}

// Only the changed blocks travel to the texture.
void RendererRects(const uint8_t* index, const uint32_t colour[16], const ScreenRect* rects, int n) {
  bool fresh;
  if (!CurrentTexture(&fresh)) return;
  if (fresh || n > kMaxRects) return RendererWindow(index, colour);
  for (int i = 0; i < n; ++i) {
    const Span sp = SpanOf(rects[i], output_w, output_h);
    Canvas c;
    if (sp.out.w <= 0 || sp.out.h <= 0 || !LockTexture(sp.out, &c)) continue;
    Draw(c, texture_format, sp, index, colour);
    SDL_UnlockTexture(texture);
  }
  RendererShow();
}

// M74CLCD_RENDERER=1: the renderer even where the window surface could be had.
bool RendererAsked() {
  const char* v = std::getenv("M74CLCD_RENDERER");
  return v && std::strcmp(v, "1") == 0;
}
}  // namespace

bool PresentOpen(SDL_Window* w, bool renderer_only) {
  window = w;
  surface = nullptr;
  placed_w = placed_h = -1;
  on_surface = !renderer_only && !RendererAsked() && DriverHasFramebuffer();
  if (on_surface) {
    // The driver's own framebuffer, not one SDL would make with GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    bool fresh;
    if (CurrentSurface(&fresh)) return true;
    on_surface = false;
    // A surface of a width not drawn here may still be had through a renderer,
    // but not on the same window.
    return false;
  }
  return OpenRenderer();
}

void PresentClose() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (texture_format) SDL_FreeFormat(texture_format);
  texture = nullptr;
  texture_format = nullptr;
  texture_w = texture_h = 0;
  renderer = nullptr;
  surface = nullptr;
  window = nullptr;
  on_surface = false;
}

bool PresentOnSurface() { return on_surface; }
SDL_Window* PresentSdlWindow() { return window; }

void PresentRects(const uint8_t* index, const uint32_t*, const uint32_t colour[16],
                  const ScreenRect* rects, int n) {
  if (window == nullptr || n <= 0) return;
  if (on_surface) return SurfaceRects(index, colour, rects, n);
  RendererRects(index, colour, rects, n);
}

void PresentWindow(const uint8_t* index, const uint32_t*, const uint32_t colour[16]) {
  if (window == nullptr) return;
  if (on_surface) return SurfaceWindow(index, colour);
  RendererWindow(index, colour);
}

void PresentDrawableSize(int* w, int* h) {
  *w = PresentView().source.w;
  *h = PresentView().source.h;
  if (window == nullptr) return;
  if (on_surface) {
    SDL_GetWindowSizeInPixels(window, w, h);
  } else {
    SDL_GetRendererOutputSize(renderer, w, h);
  }
}

Placement PresentPlacement() {
  int w, h;
  PresentDrawableSize(&w, &h);
  return PlaceView(w, h, PresentView());
}
