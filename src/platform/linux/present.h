// Getting the converted screen into the SDL window: scaled by whole pixels,
// centred, black around, and only the rectangles that changed.
//
// Where the video driver has a framebuffer of its own (X11: shared-memory
// images) the window surface is drawn into directly and the scaled changed
// rectangles are pushed with SDL_UpdateWindowSurfaceRects; no GL is loaded.
// Elsewhere (Wayland, KMS/DRM) a renderer scales a 640 x 480 streaming
// texture of which only the changed rectangles are uploaded.
#pragma once
#include <cstdint>

struct SDL_Window;
struct ScreenRect;
struct Placement;

// Sets up drawing into a window just created; false (SDL's error set) when
// neither path can be had. `renderer_only` (or M74CLCD_RENDERER=1) skips the
// window surface.
bool PresentOpen(SDL_Window* window, bool renderer_only);
// Before the window is destroyed.
void PresentClose();
// Whether the window surface is used (false: the renderer), and the window.
bool PresentOnSurface();
SDL_Window* PresentSdlWindow();

// The picture as 640 x 480 colour indices and 0xRRGGBB values, the colour of
// each index, and the rectangles of it that changed since the last call; all
// of them reach the window together.
void PresentRects(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16],
                  const ScreenRect* rects, int n);
// The whole window again (exposed, resized, new colours).
void PresentWindow(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16]);

// Where the screen lies in the window's drawable pixels.
Placement PresentPlacement();
// The window's drawable size in pixels.
void PresentDrawableSize(int* w, int* h);
