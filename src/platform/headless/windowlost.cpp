// Headless: there is no window system to lose; the handler is only kept.
#include "platform/windowlost.h"

namespace {
WindowLostHandler lost_handler;
}

WindowLostHandler DisplaySetLostHandler(WindowLostHandler handler) {
  WindowLostHandler old = lost_handler;
  lost_handler = handler;
  return old;
}
