// Getting the converted screen into the SDL window: the whole screen or the
// drawn band (M74CLCD_VIEW=screen|panel), scaled by the largest whole number
// or by the largest factor that fits (M74CLCD_SCALE=integer|fit), each screen
// pixel a block of whole window pixels, centred, black around, and only the
// rectangles that changed.
//
// Where the video driver has a framebuffer of its own (X11: shared-memory
// images) the window surface is drawn into directly and the scaled changed
// rectangles are pushed with SDL_UpdateWindowSurfaceRects; no GL is loaded.
// Elsewhere (Wayland, KMS/DRM) the blocks are drawn the same way into a
// streaming texture of the scaled picture's size, of which only the changed
// rectangles are uploaded; the renderer copies it 1:1 to its place.
#pragma once
#include <cstdint>

#include "platform/output/view.h"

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

// The picture as 640 x 480 colour indices and 0xRRGGBB values (the window
// is drawn from the indices), the colour of each index, and the rectangles of
// it that changed since the last call; all of them reach the window together.
void PresentRects(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16],
                  const ScreenRect* rects, int n);
// The whole window again (exposed, resized, new colours).
void PresentWindow(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16]);

// Where the screen lies in the window's drawable pixels.
Placement PresentPlacement();
// The window's drawable size in pixels.
void PresentDrawableSize(int* w, int* h);
