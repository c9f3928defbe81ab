// The mouse and touch screen on the window: presses and lifts become holds of
// the drawn panel keys and turns of the switch, through the keyboard.
#include <SDL.h>

#include "platform/common/region.h"
#include "platform/posix/linux.h"
#include "platform/sdl/present.h"
#include "touch/touch.h"

namespace {
// The mouse is one pointer of a device of its own; SDL's touch device ids are
// never negative.
constexpr int64_t kMouseDevice = -2;

// Window position (wx, wy), in the window's units, as the screen pixel drawn
// there: through the drawable's pixels, which a high-density display has more
// of, and the blocks the present draws.
bool ToScreen(SDL_Window* w, int wx, int wy, int* sx, int* sy) {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  PresentDrawableSize(&pw, &ph);
  if (ww <= 0 || wh <= 0) return false;
  if (pw != ww) wx = static_cast<int>(static_cast<long long>(wx) * pw / ww);
  if (ph != wh) wy = static_cast<int>(static_cast<long long>(wy) * ph / wh);
  return WindowToScreen(PresentPlacement(), wx, wy, sx, sy);
}

void Press(SDL_Window* w, TouchPointer p, int wx, int wy) {
  int sx = 0, sy = 0;
  if (w && ToScreen(w, wx, wy, &sx, &sy)) LinuxTouchAct(TouchPress(p, sx, sy));
}

void Mouse(const SDL_MouseButtonEvent& e) {
  // Presses SDL makes up from a touch come as finger events too.
  if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
  const TouchPointer p = {kMouseDevice, 0};
  if (e.type == SDL_MOUSEBUTTONUP) return LinuxTouchAct(TouchLift(p));
  Press(SDL_GetWindowFromID(e.windowID), p, e.x, e.y);
}

// Finger positions come as fractions of the window.
void Finger(const SDL_TouchFingerEvent& e) {
  if (e.touchId < 0) return;   // made up from the mouse, which comes on its own
  const TouchPointer p = {e.touchId, e.fingerId};
  if (e.type == SDL_FINGERUP) return LinuxTouchAct(TouchLift(p));
  if (!(e.x >= 0.0f && e.x <= 1.0f && e.y >= 0.0f && e.y <= 1.0f)) return;   // off the screen, or no number
  SDL_Window* w = SDL_GetWindowFromID(e.windowID);
  if (w == nullptr) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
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
