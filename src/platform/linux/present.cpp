#include "platform/linux/present.h"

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
// renderer uploads only the changed part of the 640 x 480 texture.
constexpr std::string_view kSurfaceDrivers[] = {"x11", "dummy", "offscreen"};

constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};
constexpr int kMaxRects = 64;   // more rectangles in one present are pushed as the whole screen

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
SDL_Surface* surface;    // the window surface as last drawn into
int surface_w, surface_h;
bool on_surface;

bool DriverHasFramebuffer() {
  const char* name = SDL_GetCurrentVideoDriver();
  if (name == nullptr) return false;
  for (std::string_view d : kSurfaceDrivers)
    if (d == name) return true;
  return false;
}

// The window surface's pixels must be 32 or 16 bits wide.
bool SurfaceUsable(const SDL_Surface* s) {
  return s && (s->format->BytesPerPixel == 4 || s->format->BytesPerPixel == 2);
}

bool OpenRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
  if (texture == nullptr) return false;
  SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return true;
}

// --- the window surface

template <typename Pixel>
void FillRow(Pixel* out, const uint8_t* index, const Pixel* mapped, int n, int scale) {
  for (int x = 0; x < n; ++x) {
    Pixel p = mapped[index[x]];
    for (int k = 0; k < scale; ++k) *out++ = p;
  }
}

// Draws screen rectangle r into the surface at placement p; the window
// rectangle it covers, cut to the surface (empty when it lies outside).
template <typename Pixel>
SDL_Rect DrawRect(SDL_Surface* s, const Placement& p, const ScreenRect& r, const uint8_t* index,
                  const uint32_t colour[16]) {
  Pixel mapped[16];
  for (int k = 0; k < 16; ++k)
    mapped[k] = static_cast<Pixel>(SDL_MapRGB(s->format, static_cast<Uint8>(colour[k] >> 16),
                                              static_cast<Uint8>(colour[k] >> 8),
                                              static_cast<Uint8>(colour[k])));
  // Only a window smaller than the screen (scale 1 at 0, 0) cuts it.
  int x_end = r.x + r.w, y_end = r.y + r.h;
  int fit_x = (s->w - p.x) / p.scale, fit_y = (s->h - p.y) / p.scale;
  if (x_end > fit_x) x_end = fit_x;
  if (y_end > fit_y) y_end = fit_y;
  if (r.x >= x_end || r.y >= y_end) return {0, 0, 0, 0};
  int n = x_end - r.x, row_bytes = n * p.scale * static_cast<int>(sizeof(Pixel));
  auto* base = static_cast<uint8_t*>(s->pixels);
  for (int y = r.y; y < y_end; ++y) {
    uint8_t* first = base + static_cast<ptrdiff_t>(p.y + y * p.scale) * s->pitch +
                     static_cast<ptrdiff_t>(p.x + r.x * p.scale) * sizeof(Pixel);
    FillRow(reinterpret_cast<Pixel*>(first), index + y * kScreenWidth + r.x, mapped, n, p.scale);
    for (int k = 1; k < p.scale; ++k) std::memcpy(first + k * s->pitch, first, row_bytes);
  }
  return {p.x + r.x * p.scale, p.y + r.y * p.scale, n * p.scale, (y_end - r.y) * p.scale};
}

SDL_Rect Draw(SDL_Surface* s, const ScreenRect& r, const uint8_t* index, const uint32_t colour[16]) {
  Placement p = PlaceScreen(s->w, s->h);
  if (s->format->BytesPerPixel == 4) return DrawRect<uint32_t>(s, p, r, index, colour);
  return DrawRect<uint16_t>(s, p, r, index, colour);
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
  return s;
}

void SurfaceWindow(const uint8_t* index, const uint32_t colour[16]) {
  bool fresh;
  SDL_Surface* s = CurrentSurface(&fresh);
  if (s == nullptr) return;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  Draw(s, kWhole, index, colour);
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
  for (int i = 0; i < n; ++i) {
    SDL_Rect w = Draw(s, rects[i], index, colour);
    if (w.w > 0) out[m++] = w;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (m > 0) SDL_UpdateWindowSurfaceRects(window, out, m);
}

// --- the renderer

void RendererWindow() {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void RendererRects(const uint32_t* rgb, const ScreenRect* rects, int n) {
  constexpr int kPitch = kScreenWidth * static_cast<int>(sizeof rgb[0]);
  for (int i = 0; i < n; ++i) {
    const ScreenRect& r = rects[i];
    SDL_Rect area = {r.x, r.y, r.w, r.h};
    SDL_UpdateTexture(texture, &area, rgb + r.y * kScreenWidth + r.x, kPitch);
  }
  RendererWindow();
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
  texture = nullptr;
  renderer = nullptr;
  surface = nullptr;
  window = nullptr;
  on_surface = false;
}

bool PresentOnSurface() { return on_surface; }
SDL_Window* PresentSdlWindow() { return window; }

void PresentRects(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16],
                  const ScreenRect* rects, int n) {
  if (window == nullptr || n <= 0) return;
  if (on_surface) return SurfaceRects(index, colour, rects, n);
  RendererRects(rgb, rects, n);
}

void PresentWindow(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16]) {
  if (window == nullptr) return;
  if (on_surface) return SurfaceWindow(index, colour);
  RendererRects(rgb, &kWhole, 1);
}

void PresentDrawableSize(int* w, int* h) {
  *w = kScreenWidth;
  *h = kScreenHeight;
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
  return PlaceScreen(w, h);
}
