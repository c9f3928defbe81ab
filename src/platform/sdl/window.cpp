// The SDL window as the display's output: opened as the graphics mode is
// entered, its events read between passes, the picture drawn by present.cpp.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/common/region.h"
#include "platform/output/output.h"
#include "platform/posix/linux.h"
#include "platform/posix/wakeup.h"
#include "platform/sdl/present.h"
#include "platform/sdl/xlost.h"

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

constexpr char kTitle[] = "m74clcd";

SDL_Window* window;
int x11_fd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
Display* x11_display;   // for the look at what Xlib has read already
#endif

void Teardown() {
  [[maybe_unused]] LibraryAllocations theirs;
  PresentClose();
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  x11_fd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  x11_display = nullptr;
#endif
  SDL_Quit();
}

// The X connection, so that the wait can sleep on it; other drivers have none.
int ConnectionFd() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    x11_display = info.info.x11.display;
    return ConnectionNumber(x11_display);
  }
#endif
  return -1;
}

// Events Xlib read from the connection along with a reply (the present's
// sync) wait in its queue, where no poll of the connection finds them.
bool XlibHoldsEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (x11_display) return XEventsQueued(x11_display, QueuedAlready) > 0;
#endif
  return false;
}

// M74CLCD_FULLSCREEN=1: the whole desktop, no pointer.
bool Fullscreen() {
  const char* v = std::getenv("M74CLCD_FULLSCREEN");
  return v && std::strcmp(v, "1") == 0;
}

// On the console SDL's renderer would take desktop OpenGL, which a system with
// only the OpenGL ES half of the GL stack lacks (the picture stays black);
// OpenGL ES is what every KMS driver has. SDL_RENDER_DRIVER still decides.
void ChooseRenderer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL names the driver "KMSDRM"; SDL_VIDEODRIVER takes any case.
  if (driver && SDL_strcasecmp(driver, "kmsdrm") == 0) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
}

// Fullscreen is asked of the window manager; without one (a kiosk's bare X
// server) the window already covers the display, as it is made that size.
// Otherwise the window starts at the size of what it shows, scale 1.
SDL_Window* CreateWindow() {
  SDL_Rect desk;
  const ScreenRect shown = PresentView().source;
  if (!Fullscreen() || SDL_GetDisplayBounds(0, &desk) != 0)
    return SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, shown.w,
                            shown.h, SDL_WINDOW_RESIZABLE);
  SDL_Window* w = SDL_CreateWindow(kTitle, desk.x, desk.y, desk.w, desk.h, SDL_WINDOW_BORDERLESS);
  if (w) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  return w;
}

// SDL's drivers that show nothing. When no display can be opened SDL falls
// back to one of them without a word; the window is then only taken when the
// driver was asked for by name (SDL_VIDEODRIVER, as tests and tools do).
constexpr const char* kInvisibleDrivers[] = {"offscreen", "dummy"};

bool DriverShows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver == nullptr) return false;
  for (const char* invisible : kInvisibleDrivers)
    if (std::strcmp(driver, invisible) == 0 && (asked == nullptr || std::strcmp(asked, driver) != 0)) {
      SDL_SetError("no display could be opened");
      return false;
    }
  return true;
}

bool OpenWindow(char why[kWhyBytes]) {
  [[maybe_unused]] LibraryAllocations theirs;
  // Signals are the wait's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The touch that brings the window forward presses a key too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const char* step = "video";
  bool drawn = false;
  if (SDL_Init(SDL_INIT_VIDEO) == 0 && DriverShows()) {
    step = "window";
    PresentReadView();
    ChooseRenderer();
    window = CreateWindow();
    if (window) {
      LinuxWatchWindowLoss();
      step = "drawing";
      drawn = PresentOpen(window, false);
    }
    if (window && !drawn) {
      // A window surface that cannot be drawn into: a new window for a renderer.
      PresentClose();
      SDL_DestroyWindow(window);
      window = CreateWindow();
      drawn = window && PresentOpen(window, true);
    }
  }
  if (!drawn) {
    std::snprintf(why, kWhyBytes, "%s: %s", step, SDL_GetError());
    Teardown();
    return false;
  }
  if (Fullscreen()) {
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    SDL_SetWindowMinimumSize(window, PresentView().source.w, PresentView().source.h);
  }
  // Only presses and lifts play a part; motion would only wake the loop.
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEWHEEL, SDL_FINGERMOTION, SDL_MULTIGESTURE})
    SDL_EventState(type, SDL_IGNORE);
  SDL_StartTextInput();
  x11_fd = ConnectionFd();
  return true;
}

void CloseWindow() {
  if (window) Teardown();
}

void Show(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16], const ScreenRect* rects,
          int n, bool whole) {
  [[maybe_unused]] LibraryAllocations theirs;
  if (whole) return PresentWindow(index, rgb, colour);
  PresentRects(index, rgb, colour, rects, n);
}

// The window surface is drawn from the colour indices; a renderer's texture
// takes the colours.
bool WantsRgb() { return !PresentOnSurface(); }

void WindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: LinuxRedrawDisplay(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: LinuxKeyboardFocusLost(); break;
    case SDL_WINDOWEVENT_CLOSE: LinuxRequestQuit(); break;
    default: break;
  }
}

// The connection is read only when it holds something: the wait found it
// readable, Xlib holds events, or there is no connection to wait on.
bool Service(bool readable) {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return false;
  if (readable || x11_fd < 0 || XlibHoldsEvents()) SDL_PumpEvents();
  SDL_Event e;
  bool any = false;
  while (window && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    any = true;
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
  return any;
}

bool Pending() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return false;
  return XlibHoldsEvents() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The X connection, or the input devices SDL's console driver reads itself.
int Fds(pollfd* fds, int cap) {
  int n = 0;
  if (x11_fd >= 0 && cap > 0) fds[n++] = {x11_fd, POLLIN, 0};
  return n + LinuxWakeFds(fds + n, cap - n);
}

bool Woken(const pollfd* fds, int n) {
  const bool connection = x11_fd >= 0 && n > 0 && fds[0].fd == x11_fd;
  const bool ready = connection && fds[0].revents != 0;
  const int skip = connection ? 1 : 0;
  // SDL reads the same input from the devices: what woke the wait is read away.
  return LinuxWakeDrain(fds + skip, n - skip) || ready;
}

bool NeedsPolling() { return x11_fd < 0 && LinuxWakeNeedsPolling(); }
}  // namespace

const Output kWindowOutput = {"window", OpenWindow, CloseWindow, Show,  WantsRgb, Service,
                              Pending,  Fds,        Woken,       NeedsPolling};

int LinuxWindowFd() { return x11_fd; }
