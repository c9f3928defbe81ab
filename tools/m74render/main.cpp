// m74render: draws one screen of the display from record settings and writes it
// as a PNG.
//
//   m74render -o out.png [--picture] [--scale N] [--scenario FILE]... NAME=value ...
//             [--capture FILE [--at SECONDS]]
//
// A scenario file (scenarios/README.md) applies as the state it ends in, before
// the settings of the command line.
// NAME is a record member (see SetMember in core/records.h: "ZOSA=12.345",
// "TLAC=0x40", "LCD1=TEXT", "EEPROM[5]=3") or one of the panel and link
// globals ComErr, LCDOn, bflag, Prep, Fn1..Fn4. The display starts as the
// program starts it, then the settings apply, then one drawing pass runs.
// With a capture of the line (docs/capture-format.md), the display then gets
// what it received in the first SECONDS (default: all of it), with its ticks;
// a damaged capture is drawn up to its damage and ends with status 4.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "m74render/replay.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "png/png.h"
#include "scenario/scenario.h"
#include "screens/screen.h"

namespace {
constexpr int kPictureW = 320, kPictureH = 240;
constexpr int kPictureLeft = 16, kPictureTop = 120;   // where Refresh shows the picture
constexpr long kMaxScale = 16;
constexpr size_t kErrBytes = 4096 + 160;   // a path and the reason
constexpr double kMaxAtSeconds = 1e9;   // some thirty years
constexpr int kDrawnDamaged = 4;   // the exit status of a capture drawn up to its damage

bool ParseInt(const char* v, long* out) {
  errno = 0;
  char* end = nullptr;
  const char* digits = v + (*v == '-' || *v == '+');
  int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
  long n = std::strtol(v, &end, base);
  if (end == v || *end != 0 || errno == ERANGE) return false;
  *out = n;
  return true;
}

struct Global {
  const char* name;
  long lo, hi;
  void (*set)(long v);
};
const Global kGlobals[] = {
    {"ComErr", 0, 1, [](long v) { ComErr = static_cast<uint8_t>(v); }},
    {"LCDOn", 0, 1, [](long v) { LCDOn = static_cast<uint8_t>(v); }},
    {"bflag", 0, 255, [](long v) { bflag = static_cast<uint8_t>(v); }},
    {"Prep", 0, 4, [](long v) { Prep = static_cast<uint8_t>(v); }},
    {"Fn1", 0, 1, [](long v) { Fn1 = static_cast<int16_t>(v); }},
    {"Fn2", 0, 1, [](long v) { Fn2 = static_cast<int16_t>(v); }},
    {"Fn3", 0, 1, [](long v) { Fn3 = static_cast<int16_t>(v); }},
    {"Fn4", 0, 1, [](long v) { Fn4 = static_cast<int16_t>(v); }},
};

// One setting "NAME=value": a global of the panel or link, else a record
// member. False, with the reason in `err`, when it cannot be applied.
bool ApplySetting(const char* setting, char* err, size_t cap) {
  const char* eq = std::strchr(setting, '=');
  if (!eq || eq == setting) {
    std::snprintf(err, cap, "%s: not NAME=value", setting);
    return false;
  }
  char name[64];
  size_t len = static_cast<size_t>(eq - setting);
  if (len >= sizeof name) {
    std::snprintf(err, cap, "%.*s: unknown name", static_cast<int>(len), setting);
    return false;
  }
  std::memcpy(name, setting, len);
  name[len] = 0;
  const char* value = eq + 1;
  for (const Global& g : kGlobals) {
    if (std::strcmp(g.name, name) != 0) continue;
    long v = 0;
    if (!ParseInt(value, &v) || v < g.lo || v > g.hi) {
      std::snprintf(err, cap, "%s: out of range %ld..%ld", name, g.lo, g.hi);
      return false;
    }
    g.set(v);
    return true;
  }
  return SetMember(name, value, err, cap);
}

// The region (left, top, w, h) of the presented screen as 0xRRGGBB, each
// pixel scale x scale.
std::vector<uint32_t> Region(int left, int top, int w, int h, int scale) {
  const uint32_t* frame = HeadlessFrameRgb();
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(w) * scale * h * scale);
  for (int y = 0; y < h * scale; ++y)
    for (int x = 0; x < w * scale; ++x)
      out.push_back(frame[(top + y / scale) * kScreenWidth + left + x / scale]);
  return out;
}

// Asked for (--help): on standard output with status 0; else a mistake.
int Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: m74render -o FILE [--picture] [--scale N] [--scenario FILE]... NAME=value ...\n"
               "                 [--capture FILE [--at SECONDS]]\n");
  return to == stdout ? 0 : 2;
}
}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  bool picture = false;
  long scale = 1;
  std::vector<const char*> settings, scenario_files;
  const char* capture = nullptr;
  double at = kMaxAtSeconds;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0) {
      return Usage(stdout);
    } else if (std::strcmp(a, "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(a, "--scenario") == 0 && i + 1 < argc) {
      scenario_files.push_back(argv[++i]);
    } else if (std::strcmp(a, "--capture") == 0 && i + 1 < argc) {
      capture = argv[++i];
    } else if (std::strcmp(a, "--at") == 0 && i + 1 < argc) {
      char* end = nullptr;
      at = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != 0 || !(at >= 0 && at <= kMaxAtSeconds)) {
        std::fprintf(stderr, "m74render: --at takes seconds from 0\n");
        return 2;
      }
    } else if (std::strcmp(a, "--picture") == 0) {
      picture = true;
    } else if (std::strcmp(a, "--scale") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], &scale) || scale < 1 || scale > kMaxScale) {
        std::fprintf(stderr, "m74render: --scale takes 1..%ld\n", kMaxScale);
        return 2;
      }
    } else if (a[0] == '-') {
      return Usage();
    } else {
      settings.push_back(a);
    }
  }
  if (!out || (at != kMaxAtSeconds && !capture)) return Usage();

  HeadlessReset();
  ResetRecords();
  if (InitGraph() != 0) {
    std::fprintf(stderr, "m74render: the display could not be opened\n");
    return 1;
  }
  InitScr();
  char err[kErrBytes];
  for (const char* file : scenario_files) {
    static Scenario sc;
    char why[512];
    if (!LoadScenario(file, &sc, why, sizeof why)) {
      std::fprintf(stderr, "m74render: %s\n", why);
      return 1;
    }
    ApplyScenarioEnd(sc);
  }
  for (const char* setting : settings) {
    if (!ApplySetting(setting, err, sizeof err)) {
      std::fprintf(stderr, "m74render: %s\n", err);
      return 1;
    }
  }
  bool damaged = false;
  if (capture) {
    static CaptureReader end;
    if (!ReplayCapture(capture, static_cast<int64_t>(at * 1e6), err, sizeof err, &end)) {
      std::fprintf(stderr, "m74render: %s\n", err);
      return 1;
    }
    damaged = end.damaged;
    if (damaged) {
      CaptureDescribeDamage(end, err, sizeof err);
      std::fprintf(stderr, "m74render: %s is damaged %s; drawn up to there\n", capture, err);
    }
  } else {
    DispPnl(Fn1, Fn2, Fn3, Fn4, Prep);
    Screen();
    PresentScreen();
  }

  const int w = picture ? kPictureW : kScreenWidth, h = picture ? kPictureH : kScreenHeight;
  const int k = static_cast<int>(scale);
  std::vector<uint32_t> rgb = picture ? Region(kPictureLeft, kPictureTop, w, h, k) : Region(0, 0, w, h, k);
  CloseGraph();
  if (!WritePng(out, w * k, h * k, rgb.data())) {
    std::fprintf(stderr, "m74render: cannot write %s\n", out);
    return 1;
  }
  return damaged ? kDrawnDamaged : 0;
}
