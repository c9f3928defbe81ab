// The 640 x 480, 16-colour screen in an SDL window. The text mode the program
// starts in has no window; switching to the graphics mode opens it, switching
// back closes it.
#include "platform/display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/console.h"
#include "platform/linux/linux.h"
#include "platform/linux/xlost.h"

#if defined(__SANITIZE_ADDRESS__)
#define M74_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define M74_LEAK_CHECKED 1
#endif
#endif
#if defined(M74_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// The system libraries behind SDL (D-Bus, the X input method, the GL driver)
// keep allocations of their own that they never free; under the leak checker
// what is allocated inside SDL is theirs, not the program's.
struct LibraryAllocations {
#if defined(M74_LEAK_CHECKED)
  LibraryAllocations() { __lsan_disable(); }
  ~LibraryAllocations() { __lsan_enable(); }
#endif
};

constexpr uint8_t kTextMode = 0x03;
constexpr char kTitle[] = "m74clcd";

uint8_t mode = kTextMode;
bool blanked;
uint8_t dac[kDacEntries][3];
uint32_t shown[kScreenCells];                   // the cells last presented
uint32_t rgb[kScreenWidth * kScreenHeight];

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
int x11_fd = -1;
DisplayObserver observer;

void Teardown() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  x11_fd = -1;
  SDL_Quit();
}

void CloseWindow() {
  if (window == nullptr) return;
  LinuxKeyboardFocusLost();
  Teardown();
}

// The X connection, so that the wait can sleep on it; other drivers have none.
int ConnectionFd() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

bool OpenWindow() {
  [[maybe_unused]] LibraryAllocations theirs;
  // Signals are the wait's; the picture is scaled by whole pixels.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The touch that brings the window forward presses a key too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const char* step = "video";
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    step = "window";
    window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
    if (window) {
      LinuxWatchWindowLoss();
      step = "renderer";
      renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer) {
      step = "texture";
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  kScreenWidth, kScreenHeight);
    }
  }
  if (texture == nullptr) {
    char line[256];
    std::snprintf(line, sizeof line, "m74clcd: no window (%s: %s); running without one", step,
                  SDL_GetError());
    ConsoleErr(line);
    Teardown();
    return false;
  }
  SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
  SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  // Only presses and lifts play a part; motion would only wake the loop.
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEWHEEL, SDL_FINGERMOTION, SDL_MULTIGESTURE})
    SDL_EventState(type, SDL_IGNORE);
  SDL_StartTextInput();
  x11_fd = ConnectionFd();
  return true;
}

// Shows the texture again (exposure, a new window size).
void Redraw() {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

// Converts the cells last presented with the palette and blanking of now.
void Show() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return;
  VgaConvert(shown, dac, blanked, nullptr, rgb);
  if (observer) {
    constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};
    observer(rgb, &kWhole, 1);
  }
  SDL_UpdateTexture(texture, nullptr, rgb, kScreenWidth * static_cast<int>(sizeof rgb[0]));
  Redraw();
}

void WindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: Redraw(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: LinuxKeyboardFocusLost(); break;
    case SDL_WINDOWEVENT_CLOSE: LinuxRequestQuit(); break;
    default: break;
  }
}
}  // namespace

void DisplaySetMode(uint8_t m) {
  LinuxWatchSignals();
  if (m == kMode640x480x16) {
    if (window == nullptr && !OpenWindow()) return;   // the mode is not taken
    VgaDefaultDac(dac);
    std::memset(shown, 0, sizeof shown);
  } else {
    CloseWindow();
  }
  mode = m;
  blanked = false;
  Show();
}

uint8_t DisplayGetMode() { return mode; }

DisplayObserver DisplaySetObserver(DisplayObserver o) {
  DisplayObserver old = observer;
  observer = o;
  return old;
}

Placement LinuxPlacement() {
  int w = kScreenWidth, h = kScreenHeight;
  if (window) SDL_GetWindowSize(window, &w, &h);
  return PlaceScreen(w, h);
}

void DisplayBlank(bool b) {
  if (b == blanked) return;
  blanked = b;
  Show();
}

void DisplayReadDac(uint8_t e, uint8_t rgb3[3]) { std::memcpy(rgb3, dac[e], 3); }

void DisplayWriteDac(uint8_t e, const uint8_t rgb3[3]) {
  for (int i = 0; i < 3; ++i) dac[e][i] = rgb3[i] & 63;
}

void DisplayPresent(const uint32_t* cells) {
  if (mode != kMode640x480x16) return;
  std::memcpy(shown, cells, sizeof shown);
  Show();
}

void LinuxServiceWindow() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (window && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT: LinuxKeyboardEvent(e); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_FINGERDOWN:
      case SDL_FINGERUP: LinuxPointerEvent(e); break;
      case SDL_WINDOWEVENT: WindowEvent(e.window); break;
      case SDL_QUIT: LinuxRequestQuit(); break;
      default: break;
    }
  }
}

bool LinuxWindowOpen() { return window != nullptr; }
int LinuxWindowFd() { return x11_fd; }

bool LinuxWindowEventsPending() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return false;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
