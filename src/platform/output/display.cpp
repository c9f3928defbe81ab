// The 640 x 480, 16-colour screen on the output chosen (output.h). The text
// mode the program starts in shows nothing; switching to the graphics mode
// opens the output, switching back closes it.
#include "platform/display.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/common/region.h"
#include "platform/common/vga.h"
#include "platform/console.h"
#include "platform/output/output.h"
#include "platform/posix/linux.h"
#include "platform/sdl/xlost.h"

namespace {
constexpr uint8_t kTextMode = 0x03;

uint8_t mode = kTextMode;
bool blanked;
uint8_t dac[kDacEntries][3];
uint32_t shown[kScreenCells];                   // the cells last presented
uint8_t indices[kScreenWidth * kScreenHeight];  // their colour indices
uint32_t rgb[kScreenWidth * kScreenHeight];     // and colours as shown, while needed
bool rgb_stale;                                 // rgb left behind: the output draws from the indices
uint32_t colour[16];                            // of each index, as shown
bool recolour;                                  // a mode switch: all shown anew
constexpr ScreenRect kWhole = {0, 0, kScreenWidth, kScreenHeight};

const Output* output;   // the output open (null: none)
DisplayObserver observer;

struct Named {
  std::string_view name;
  OutputChoice choice;
};
constexpr Named kChoices[] = {
    {"auto", OutputChoice::kAuto}, {"window", OutputChoice::kWindow}, {"kms", OutputChoice::kKms}};

bool Set(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr && *v != '\0';
}

// A desktop, or an SDL driver asked for by name: the window. Else the card,
// where it shows anything.
const Output* AutoOutput() {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER")) return &kWindowOutput;
  return KmsOutputConnected() ? &kKmsOutput : &kWindowOutput;
}

const Output* ChosenOutput() {
  switch (OutputChosen()) {
    case OutputChoice::kWindow: return &kWindowOutput;
    case OutputChoice::kKms: return &kKmsOutput;
    case OutputChoice::kAuto: break;
  }
  return AutoOutput();
}

bool Open() {
  const Output* o = ChosenOutput();
  char why[kWhyBytes] = "";
  if (o->open(why)) {
    output = o;
    return true;
  }
  char line[sizeof why + 96];
  const bool required = OutputRequired();
  std::snprintf(line, sizeof line, "m74clcd: no window (%s); %s", why,
                required ? "ending, as M74CLCD_REQUIRE_WINDOW=1" : "running without one");
  if (required) LinuxEndWithoutWindow(line);
  ConsoleErr(line);
  return false;
}

void Close() {
  if (output == nullptr) return;
  LinuxKeyboardFocusLost();
  output->close();
  output = nullptr;
}

// Converts the rectangles of the cells last presented with the palette and
// blanking of now, and shows them; new colours show the whole screen.
void Show(const ScreenRect* rects, int n) {
  if (output == nullptr) return;
  uint32_t now[16];
  VgaColours(dac, blanked, now);
  if (recolour || std::memcmp(now, colour, sizeof now) != 0) {
    std::memcpy(colour, now, sizeof colour);
    rects = &kWhole;
    n = 1;
  }
  recolour = false;
  // An output that draws from the colour indices leaves the colours behind;
  // they are brought up to date whole when an observer comes to need them.
  const bool need_rgb = observer != nullptr || output->wants_rgb();
  if (need_rgb && rgb_stale) {
    rects = &kWhole;
    n = 1;
  }
  for (int i = 0; i < n; ++i) VgaConvertRect(shown, colour, rects[i], indices, need_rgb ? rgb : nullptr);
  rgb_stale = !need_rgb;
  if (observer) observer(rgb, rects, n);
  output->show(indices, rgb, colour, rects, n, rects == &kWhole);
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
}  // namespace

OutputChoice OutputChosen() {
  const char* v = std::getenv("M74CLCD_DISPLAY");
  if (v == nullptr || *v == '\0') return OutputChoice::kAuto;
  for (const Named& c : kChoices)
    if (c.name == v) return c.choice;
  char line[160];
  std::snprintf(line, sizeof line, "m74clcd: M74CLCD_DISPLAY=%.40s is not a choice (auto, window, kms); auto taken", v);
  ConsoleErr(line);
  return OutputChoice::kAuto;
}

bool OutputRequired() {
  const char* v = std::getenv("M74CLCD_REQUIRE_WINDOW");
  return v && std::strcmp(v, "1") == 0;
}

void DisplaySetMode(uint8_t m) {
  LinuxWatchSignals();
  if (m == kMode640x480x16) {
    if (output == nullptr && !Open()) return;   // the mode is not taken
    VgaDefaultDac(dac);
    std::memset(shown, 0, sizeof shown);
  } else {
    Close();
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

// The picture as last shown, again (exposed, resized, the card taken back).
void LinuxRedrawDisplay() {
  if (output) output->show(indices, rgb, colour, &kWhole, 1, true);
}

bool LinuxServiceWindow(bool readable) { return output && output->service(readable); }
bool LinuxWindowOpen() { return output != nullptr; }
bool LinuxWindowEventsPending() { return output && output->pending(); }
int LinuxDisplayFds(pollfd* fds, int cap) { return output ? output->fds(fds, cap) : 0; }
bool LinuxDisplayWoken(const pollfd* fds, int n) { return output && output->woken(fds, n); }
bool LinuxDisplayNeedsPolling() { return output && output->needs_polling(); }
