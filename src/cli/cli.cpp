/*
 * Compares a lone command-line argument with a small table of fixed texts and, on a match, prints
 * the text that belongs to it. AppStart ends on true; on false it goes on to read the argument as
 * a port.
 */
#include "cli/cli.h"

#include <cstddef>
#include <cstring>

#include "platform/console.h"

#ifndef M74_VERSION
// Has to be a string literal, because kVersion joins it to its neighbours at compile time.
#define M74_VERSION "unknown"
#endif

namespace {
constexpr char kVersion[] = "m74clcd " M74_VERSION "\n";
constexpr char kUsage[] =
    "usage: m74clcd [1|2]\n"
    "       m74clcd --help | --version\n"
    "\n"
    "The operator display of an M74 grinding-machine controller.\n"
    "Port 1 (the default) opens $M74CLCD_COM1 (/dev/ttyS0 when unset),\n"
    "port 2 opens $M74CLCD_COM2 (/dev/ttyS1), at 115200 baud, 8E1.\n"
    "Keys: F1-F4 panel keys, Left/Right the selector switch, F5 a screenshot,\n"
    "Esc ends; a finger or the mouse works the drawn panel too.\n"
    "Window: M74CLCD_FULLSCREEN=1; M74CLCD_VIEW=screen|panel (the whole screen,\n"
    "or the drawn band alone); M74CLCD_SCALE=integer|fit (whole scales, or the\n"
    "largest that fits).\n"
    "Optional: remote view (M74CLCD_VNC, its password: M74CLCD_VNC_PASSWORD_FILE),\n"
    "web view (M74CLCD_WEB, its login and HTTPS: M74CLCD_WEB_PASSWORD_FILE,\n"
    "M74CLCD_WEB_CERT, M74CLCD_WEB_KEY), MQTT (M74CLCD_MQTT), a capture of the\n"
    "line (M74CLCD_CAPTURE). See m74clcd(1).\n";

struct Info {
  const char* argument;
  const char* text;
  size_t bytes;
};
// The sizes leave out the terminating zero, so that it is not printed.
constexpr Info kInfo[] = {
    {"--help", kUsage, sizeof kUsage - 1},
    {"--version", kVersion, sizeof kVersion - 1},
};
}  // namespace

bool AnswerInfoArgument(int argc, const char* const* argv) {
  // "--help 1" is not answered here; ParsePort then takes port 1.
  if (argc != 2) return false;
  for (const Info& i : kInfo) {
    if (std::strcmp(argv[1], i.argument) != 0) continue;
    ConsoleOut(i.text, i.bytes);
    return true;
  }
  return false;
}
