// The mouse and touch screen on the window: presses and lifts become holds of
// the drawn panel keys and turns of the switch, through the keyboard.
#include <SDL.h>

#include "platform/common/region.h"
#include "platform/linux/linux.h"
#include "touch/touch.h"

namespace {
// The mouse is one pointer of a device of its own; SDL's touch device ids are
// never negative.
constexpr int64_t kMouseDevice = -2;

void Act(const TouchAction& a) {
  switch (a.kind) {
    case TouchAction::kHold: LinuxTouchHold(a.code, true); break;
    case TouchAction::kLetGo: LinuxTouchHold(a.code, false); break;
    case TouchAction::kType: LinuxTouchType(a.code); break;
    case TouchAction::kNothing: break;
  }
}

// A renderer that keeps a logical size hands the events over in the screen's
// own pixels, its viewport taken off already.
bool EventsInScreenPixels(SDL_Window* w) {
  SDL_Renderer* r = SDL_GetRenderer(w);
  int lw = 0, lh = 0;
  if (r) SDL_RenderGetLogicalSize(r, &lw, &lh);
  return lw > 0 && lh > 0;
}

bool InScreen(int x, int y, int* sx, int* sy) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return false;
  *sx = x;
  *sy = y;
  return true;
}

// Window pixel (wx, wy), or screen pixel where the renderer turned it into one.
bool ToScreen(SDL_Window* w, int wx, int wy, int* sx, int* sy) {
  if (EventsInScreenPixels(w)) return InScreen(wx, wy, sx, sy);
  return WindowToScreen(LinuxPlacement(), wx, wy, sx, sy);
}

void Press(SDL_Window* w, TouchPointer p, int wx, int wy) {
  int sx = 0, sy = 0;
  if (w && ToScreen(w, wx, wy, &sx, &sy)) Act(TouchPress(p, sx, sy));
}

void Mouse(const SDL_MouseButtonEvent& e) {
  // Presses SDL makes up from a touch come as finger events too.
  if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
  const TouchPointer p = {kMouseDevice, 0};
  if (e.type == SDL_MOUSEBUTTONUP) return Act(TouchLift(p));
  Press(SDL_GetWindowFromID(e.windowID), p, e.x, e.y);
}

// Finger positions come as fractions of the window (of the screen, when the
// renderer converted them).
void Finger(const SDL_TouchFingerEvent& e) {
  if (e.touchId < 0) return;   // made up from the mouse, which comes on its own
  const TouchPointer p = {e.touchId, e.fingerId};
  if (e.type == SDL_FINGERUP) return Act(TouchLift(p));
  if (!(e.x >= 0.0f && e.x <= 1.0f && e.y >= 0.0f && e.y <= 1.0f)) return;   // off the screen, or no number
  SDL_Window* w = SDL_GetWindowFromID(e.windowID);
  if (w == nullptr) return;
  int width = kScreenWidth, height = kScreenHeight;
  if (!EventsInScreenPixels(w)) SDL_GetWindowSize(w, &width, &height);
  Press(w, p, static_cast<int>(e.x * static_cast<float>(width)),
        static_cast<int>(e.y * static_cast<float>(height)));
}
}  // namespace

void LinuxPointerEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: Mouse(e.button); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: Finger(e.tfinger); break;
    default: break;
  }
}
