// The 640 x 480, 16-colour screen in an SDL window. The text mode the program
// starts in has no window; switching to the graphics mode opens it, switching
// back closes it.
#include "platform/display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/console.h"
#include "platform/posix/linux.h"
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

constexpr uint8_t kTextMode = 0x03;
constexpr char kTitle[] = "m74clcd";

uint8_t mode = kTextMode;
bool blanked;
uint8_t dac[kDacEntries][3];
uint32_t shown[kScreenCells];                   // the cells last presented
uint8_t index[kScreenWidth * kScreenHeight];    // their colour indices
uint32_t rgb[kScreenWidth * kScreenHeight];     // and colours as shown, while needed
bool rgb_stale;                                 // rgb left behind: the window surface draws from index
uint32_t colour[16];                            // of each index, as shown
bool recolour;                                  // a mode switch: all shown anew
constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};

SDL_Window* window;
int x11_fd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
Display* x11_display;   // for the look at what Xlib has read already
#endif
DisplayObserver observer;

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

// M74CLCD_REQUIRE_WINDOW=1: a display without its window is no use (the
// console service); the program ends rather than run on unseen.
bool WindowRequired() {
  const char* v = std::getenv("M74CLCD_REQUIRE_WINDOW");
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

bool OpenWindow() {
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
    char line[256];
    bool required = WindowRequired();
    std::snprintf(line, sizeof line, "m74clcd: no window (%s: %s); %s", step, SDL_GetError(),
                  required ? "ending, as M74CLCD_REQUIRE_WINDOW=1" : "running without one");
    if (required) LinuxEndWithoutWindow(line);
    ConsoleErr(line);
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

// Shows the whole window again (exposure, a new window size).
void Redraw() {
  [[maybe_unused]] LibraryAllocations theirs;
  PresentWindow(index, rgb, colour);
}

// Converts the rectangles of the cells last presented with the palette and
// blanking of now, and shows them; new colours show the whole screen.
void Show(const ScreenRect* rects, int n) {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return;
  uint32_t now[16];
  VgaColours(dac, blanked, now);
  if (recolour || std::memcmp(now, colour, sizeof now) != 0) {
    std::memcpy(colour, now, sizeof colour);
    rects = &kWhole;
    n = 1;
  }
  recolour = false;
  // The window surface is drawn from the colour indices; the colours are
  // only kept for a renderer's texture and for an observer, and brought up
  // to date whole when one of them comes to need them.
  bool need_rgb = observer != nullptr || !PresentOnSurface();
  if (need_rgb && rgb_stale) {
    rects = &kWhole;
    n = 1;
  }
  for (int i = 0; i < n; ++i) VgaConvertRect(shown, colour, rects[i], index, need_rgb ? rgb : nullptr);
  rgb_stale = !need_rgb;
  if (observer) observer(rgb, rects, n);
  if (rects == &kWhole) return PresentWindow(index, rgb, colour);
  PresentRects(index, rgb, colour, rects, n);
}

// The cells of one rectangle (whole cells, inside the screen) as presented.
void KeepCells(const uint32_t* cells, const ScreenRect& r) {
  constexpr int kRowCells = kScreenWidth / 8;
  int x0 = r.x < 0 ? 0 : r.x / 8, x1 = r.x + r.w > kScreenWidth ? kRowCells : (r.x + r.w + 7) / 8;
  int y0 = r.y < 0 ? 0 : r.y, y1 = r.y + r.h > kScreenHeight ? kScreenHeight : r.y + r.h;
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(shown + y * kRowCells + x0, cells + y * kRowCells + x0, (x1 - x0) * sizeof shown[0]);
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
  recolour = true;
  Show(&kWhole, 1);
}

uint8_t DisplayGetMode() { return mode; }

DisplayObserver DisplaySetObserver(DisplayObserver o) {
  DisplayObserver old = observer;
  observer = o;
  return old;
}

void DisplayBlank(bool b) {
  if (b == blanked) return;
  blanked = b;
  Show(&kWhole, 1);
}

void DisplayReadDac(uint8_t e, uint8_t rgb3[3]) { std::memcpy(rgb3, dac[e], 3); }

void DisplayWriteDac(uint8_t e, const uint8_t rgb3[3]) {
  for (int i = 0; i < 3; ++i) dac[e][i] = rgb3[i] & 63;
}

void DisplayPresent(const uint32_t* cells, const ScreenRect* rects, int n) {
  if (mode != kMode640x480x16) return;
  if (rects == nullptr) {
    rects = &kWhole;
    n = 1;
  }
  for (int i = 0; i < n; ++i) KeepCells(cells, rects[i]);
  Show(rects, n);
}

// The connection is read only when it holds something: the wait found it
// readable, Xlib holds events, or there is no connection to wait on.
bool LinuxServiceWindow(bool readable) {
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

bool LinuxWindowOpen() { return window != nullptr; }
int LinuxWindowFd() { return x11_fd; }

bool LinuxWindowEventsPending() {
  [[maybe_unused]] LibraryAllocations theirs;
  if (window == nullptr) return false;
  return XlibHoldsEvents() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
