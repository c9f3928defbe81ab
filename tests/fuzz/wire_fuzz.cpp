// The wire: the whole program on the headless platform, driven by what the
// controller's line and the operator can do. An input is a series of chunks,
// each an opcode byte and its operands (missing bytes read as 0). A main-loop
// pass runs where a chunk asks for one and after the last chunk; what the
// chunks before it delivered waits for it, as bytes and keys arriving faster
// than the passes do in the program. Besides the sanitizers it checks that the
// switch stays at 0..4, the receiver's state stays one of its four, and every
// byte the display sends belongs to a whole, well-formed 2-byte report.
// Nothing is presented (the headless display only counts the presents): the
// conversion to pixels is the records target's and the suite's business.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/records.h"
#include "fuzz_count.h"
#include "fuzz_workdir.h"
#include "graphics/graphapi.h"
#include "input/kbd.h"
#include "link/com.h"
#include "platform/headless/headless.h"

namespace {
constexpr uint8_t kStart = 0xAA, kFirstType = 'U';
constexpr int kFrameTypes = 6;          // U..Z
constexpr int kRawChunkMax = 64;
constexpr int kTickChunkMax = 64;
constexpr int kWatchdogTicks = 91;      // one more than the watchdog counts
constexpr int kPassesMax = 512;         // an input cannot hold a run for long
// The keys the operator has: F1..F5 and the two arrows (Esc ends the run).
constexpr uint8_t kKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x4B, 0x4D};
constexpr uint8_t kFullReport = 0x0F, kKeyDown = 0x6C, kKeyUp = 0x4C;
constexpr uint8_t kLastKey = 0x03;

enum Op : uint8_t { kRaw, kTicks, kWatchdog, kPress, kRelease, kFrame, kStall, kType, kPass, kOps };

struct Reader {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "wire fuzz: %s\n", what);
  std::abort();
}

bool ValidReport(uint8_t a, uint8_t b) {
  if (a == kFullReport) {
    uint8_t position = b & 0x0F;   // the switch position plus one, then the keys
    return position >= 1 && position <= 5;
  }
  return (a == kKeyDown || a == kKeyUp) && b <= kLastKey;
}

// Every byte sent since the last look; a report is never cut between passes.
void CheckSent() {
  size_t n = 0;
  const uint8_t* sent = HeadlessSerialSent(&n);
  Check(n % 2 == 0, "half a report sent");
  for (size_t i = 0; i + 1 < n; i += 2) Check(ValidReport(sent[i], sent[i + 1]), "a malformed report");
  HeadlessSerialClearSent();
}

void SendFrame(Reader& in) {
  uint8_t frame[3 + 255 + 1];
  uint8_t type = static_cast<uint8_t>(kFirstType + in.Byte() % kFrameTypes);
  uint8_t len = in.Byte();
  frame[0] = kStart;
  frame[1] = type;
  frame[2] = len;
  uint8_t sum = static_cast<uint8_t>(kStart + type + len);
  for (int i = 0; i < len; ++i) {
    frame[3 + i] = in.Byte();
    sum = static_cast<uint8_t>(sum + frame[3 + i]);
  }
  frame[3 + len] = static_cast<uint8_t>(-sum);
  HeadlessSerialFeed(frame, 4u + len);
}

// Delivers one chunk; true when it asks for a pass.
bool RunChunk(Reader& in) {
  uint8_t op = in.Byte() % kOps;
  switch (op) {
    case kRaw: {
      uint8_t raw[kRawChunkMax];
      int n = in.Byte() % kRawChunkMax;
      for (int i = 0; i < n; ++i) raw[i] = in.Byte();
      HeadlessSerialFeed(raw, static_cast<size_t>(n));
      break;
    }
    case kTicks: HeadlessTicks(in.Byte() % kTickChunkMax); break;
    case kWatchdog: HeadlessTicks(kWatchdogTicks); break;
    case kPress: HeadlessPress(kKeys[in.Byte() % sizeof kKeys]); break;
    case kRelease: HeadlessRelease(kKeys[in.Byte() % sizeof kKeys]); break;
    case kFrame: SendFrame(in); break;
    case kStall: HeadlessSerialStall(in.Byte() & 1); break;
    case kType: HeadlessType(in.Byte()); break;
    default: return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzx::EnterWorkDir(*argc, *argv);
  fuzzx::CountAs("wire", "main-loop passes");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kArgv[] = {"m74clcd", "1"};
  HeadlessReset();
  HeadlessKeepFrames(false);
  ResetRecords();
  ResetCom();
  if (AppStart(2, kArgv) != -1) std::abort();
  Reader in{data, size, 0};
  for (int pass = 0; pass < kPassesMax; ++pass) {
    while (!in.Done() && !RunChunk(in)) {
    }
    fuzzx::CountOne();
    if (!AppPass()) break;
    Check(Prep <= 4, "the switch left 0..4");
    Check(comsts >= 0 && comsts <= 3, "the receiver left its four states");
    CheckSent();
    if (in.Done()) break;
  }
  // The end of the program without its settings file: nothing is written.
  CloseKbd();
  CloseCOM();
  CloseGraph();
  return 0;
}
