/* The baseline for tools/present-cpu.sh: the plainest SDL2 display loop, which
 * changes a few digits of a 640 x 480 picture, uploads all of it into a
 * streaming texture and presents the whole of it, scaled by the renderer, 20
 * times a second.
 *
 *   naive-present [WIDTH HEIGHT]     (the window size, default 640 480)
 *
 * Runs until its window is closed or it gets SIGTERM. */
#include <SDL.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

enum { kW = 640, kH = 480, kFrameMs = 50 };

static volatile sig_atomic_t stop;
static void OnSignal(int s) { (void)s; stop = 1; }

static uint32_t pixels[kW * kH];

int main(int argc, char** argv) {
  int w = argc > 2 ? atoi(argv[1]) : kW, h = argc > 2 ? atoi(argv[2]) : kH;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("naive-present", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, w, h, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_STREAMING, kW, kH)
                                  : NULL;
  if (texture == NULL) return 1;
  SDL_RenderSetLogicalSize(renderer, kW, kH);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  Uint32 next = SDL_GetTicks();
  for (uint32_t frame = 0; !stop; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) stop = 1;
    /* A value's digits change; the whole picture goes out all the same. */
    for (int y = 200; y < 216; ++y)
      for (int x = 240; x < 264; ++x) pixels[y * kW + x] = (uint32_t)(x + y) * 2654435761u + frame;
    SDL_UpdateTexture(texture, NULL, pixels, kW * (int)sizeof pixels[0]);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, NULL, NULL);
    SDL_RenderPresent(renderer);
    next += kFrameMs;
    Uint32 now = SDL_GetTicks();
    if ((Sint32)(next - now) > 0) SDL_Delay(next - now);
  }
  SDL_Quit();
  return 0;
}
