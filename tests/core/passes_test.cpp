// The passes of the main loop on the headless platform: a frame that comes in
// pieces makes the pass a whole frame makes, and no more; ticks that change
// nothing a pass looks at make no pass, and a run that makes a pass for every
// tick sends and shows the same; and a pass that leaves the redraw out leaves
// the video memory as the redraw would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <iterator>
#include <random>
#include <vector>

#include "core/app.h"
#include "core/records.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "platform/tick.h"
#include "screens/screen.h"
#include "support/controller.h"
#include "support/workdir.h"

namespace {
const char* const kArgv[] = {"m74clcd", "1"};
constexpr int kSteps = 400;
constexpr int kPixels = 640 * 480;
constexpr int kSilentTicks = 95;   // the link counts as lost after 90

// Modes with a screen of their own, and one without.
constexpr uint8_t kModes[] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 14, 16,
                              21, 22, 26, 27, 28, 29, 31, 32, 33, 34, 35, 38, 255, 7};
// F1..F4 and the switch's arrows (set-1 press codes).
constexpr uint8_t kKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x4B, 0x4D};

// kSilence: ticks with nothing between them, each its own wake-up.
enum class Kind { kFrame, kTicks, kSilence, kPress, kRelease };
struct Step {
  Kind kind;
  std::vector<uint8_t> bytes;   // a frame
  int n;                        // ticks, or the key
};

// What one run in this process leaves to the next beside the records and
// the link: the panel as drawn, the held X position, the shared texts.
void ForgetTheRunBefore() {
  Fn1F = Fn2F = Fn3F = Fn4F = FnSwF = -1;
  X = 0;
  std::memset(PrmV, 0, sizeof PrmV);
  std::memset(s, 0, sizeof s);
  std::memset(t, 0, sizeof t);
}

// A frame of type U..Y of the records as they stand, whose first record
// comes after DATA3 for U..X as on the wire.
std::vector<uint8_t> FrameOf(uint8_t type) {
  static constexpr int kFirst[] = {0, 1, 3, 4, 5};   // U V W X Y
  int first = kFirst[type - 'U'];
  std::vector<uint8_t> data(RecordBytes(first), RecordBytes(first) + LEN[first]);
  if (type != 'Y') data.insert(data.end(), RecordBytes(2), RecordBytes(2) + LEN[2]);
  return ControllerFrame(type, data.data(), data.size());
}

// A controller that changes some of its values now and then and repeats its
// frames unchanged in between, with ticks, keys and line noise among them.
std::vector<Step> Script(unsigned seed) {
  std::mt19937 rnd(seed);
  auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
  ResetRecords();
  std::vector<Step> steps;
  for (int i = 0; i < kSteps; ++i) {
    int what = pick(10);
    if (what < 5) {
      if (pick(3) == 0) {   // a change: a few bytes of the records, now and then the mode
        for (int k = pick(4); k > 0; --k) {
          int r = pick(kRecords);
          RecordBytes(r)[pick(LEN[r])] = static_cast<uint8_t>(rnd());
        }
        // The bytes that choose what a screen shows: the cycle phase, the
        // blinking posts and marker, the hand wheel, the selected row.
        for (uint8_t* b : {&DATA3.AUT_STAV, &DATA3.UVRATE, &DATA3.TLAC, &DATA3.PARAMETR,
                           &DATA3.PROGRAM, &DATA3.HYDR, &DATA3.TCH_STAV})
          if (pick(6) == 0) *b = static_cast<uint8_t>(pick(3) == 0 ? rnd() : rnd() % 24);
        DATA6.ZPUVR = static_cast<uint8_t>(pick(2));
        if (pick(4) == 0) DATA3.REZIM = kModes[pick(std::size(kModes))];
        DATA3.ERROD = pick(3) == 0 ? static_cast<uint8_t>(rnd()) : 0;
        DATA3.BITY &= 0xFE;
      }
      std::vector<uint8_t> f = FrameOf(static_cast<uint8_t>('U' + pick(5)));
      if (pick(8) == 0) f.insert(f.begin(), static_cast<uint8_t>(rnd()));   // noise before it
      steps.push_back({Kind::kFrame, f, 0});
    } else if (what < 8) {
      // Now and then the controller falls silent past the watchdog.
      steps.push_back({Kind::kTicks, {}, pick(30) == 0 ? kSilentTicks : 1 + pick(4)});
    } else {
      steps.push_back({what == 8 ? Kind::kPress : Kind::kRelease, {}, kKeys[pick(std::size(kKeys))]});
    }
  }
  return steps;
}

// Passes that do not sleep (a report still due, a typed key) each take the
// next wake-up's worth; empty wake-ups after every step take them, so that
// each step comes to a loop that has done what the step before asked for.
constexpr int kSettleWakeups = 8;

// Queues one step, a frame in pieces of `piece` bytes (0: whole), as the
// wake-ups of the loop it takes.
void Queue(const Step& s, size_t piece) {
  switch (s.kind) {
    case Kind::kFrame:
      HeadlessSerialFeedPieces(s.bytes.data(), s.bytes.size(), piece ? piece : s.bytes.size());
      break;
    case Kind::kTicks:
      HeadlessTicks(s.n);
      break;
    case Kind::kSilence:
      for (int i = 0; i < s.n; ++i) {
        HeadlessTicks(1);
        HeadlessWakeEnd();
      }
      break;
    case Kind::kPress:
      HeadlessPress(static_cast<uint8_t>(s.n));
      break;
    case Kind::kRelease:
      HeadlessRelease(static_cast<uint8_t>(s.n));
      break;
  }
  for (int i = 0; i <= kSettleWakeups; ++i) HeadlessWakeEnd();
}

uint64_t Hash(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct Played {
  std::vector<uint8_t> sent;
  std::vector<long> sent_at_tick;          // the ticks delivered when each byte went out
  std::vector<uint64_t> picture_at_tick;   // the picture shown when the next tick came
  int passes = 0;
  long wakeups = 0;
  uint32_t frames = 0;
};

// Each step in pieces of `piece` bytes (0: whole); `every_tick`: a pass for
// every tick, quiet or not.
Played Play(const std::vector<Step>& steps, size_t piece, bool every_tick = false) {
  unlink("M74CLCD.CFG");   // the switch position the run before left
  ForgetTheRunBefore();
  HeadlessReset();
  HeadlessEveryTickLoud(every_tick);
  ResetRecords();
  ResetCom();
  Played run;
  EXPECT_EQ(AppStart(2, kArgv), -1);
  // A tick that makes no pass leaves the picture the pass before it showed.
  auto pass = [&] {
    bool going = AppPass();
    ++run.passes;
    size_t tick = static_cast<size_t>(HeadlessTickCount());
    size_t n = 0;
    HeadlessSerialSent(&n);
    run.sent_at_tick.resize(n, static_cast<long>(tick));
    uint64_t shown = Hash(HeadlessFrameIndex(), kPixels);
    run.picture_at_tick.resize(tick + 1, run.picture_at_tick.empty() ? 0 : run.picture_at_tick.back());
    run.picture_at_tick[tick] = shown;
    return going;
  };
  for (const Step& s : steps) Queue(s, piece);
  HeadlessQuit();
  while (pass()) {
  }
  run.frames = ComFrames;
  AppStop();
  size_t n = 0;
  const uint8_t* sent = HeadlessSerialSent(&n);
  run.sent.assign(sent, sent + n);
  run.wakeups = HeadlessServiceCount();
  return run;
}

class Passes : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter("passes"); }
  void TearDown() override { dir_.Leave(); }
  testx::WorkDir dir_;
};

TEST_F(Passes, AFrameInPiecesMakesThePassesTheWholeFrameMakes) {
  std::vector<Step> steps = Script(1);
  Played whole = Play(steps, 0);
  ASSERT_GT(whole.frames, 100u);
  for (size_t piece : {1, 11}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Played pieces = Play(steps, piece);
    EXPECT_EQ(pieces.frames, whole.frames);
    EXPECT_TRUE(pieces.sent == whole.sent) << "the same reports in the same order";
    size_t k = 0;
    while (k < whole.picture_at_tick.size() && k < pieces.picture_at_tick.size() &&
           pieces.picture_at_tick[k] == whole.picture_at_tick[k])
      ++k;
    EXPECT_EQ(k, whole.picture_at_tick.size()) << "the same picture at every tick";
    EXPECT_EQ(pieces.picture_at_tick.size(), whole.picture_at_tick.size());
    EXPECT_EQ(pieces.passes, whole.passes) << "passes follow frames, ticks and keys, not bytes";
    EXPECT_GT(pieces.wakeups, whole.wakeups + static_cast<long>(whole.frames) * 10 / static_cast<long>(piece));
  }
}

// The same line and keys, once with a pass for every tick and once with the
// quiet ticks making none: the same reports, the same picture whenever a tick
// came, and the passes the quiet ticks did not make. Long silences let the
// watchdog run out and the report timer fall due between frames.
TEST_F(Passes, TicksThatChangeNothingMakeNoPassAndLeaveWhatIsSentAndShown) {
  for (unsigned seed : {5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr int kSilence = 200;
    std::vector<Step> steps = Script(seed);
    int silent = 0;
    for (size_t i = 0; i < steps.size(); i += 40, silent += kSilence)
      steps.insert(steps.begin() + static_cast<long>(i), {Kind::kSilence, {}, kSilence});
    Played every = Play(steps, 0, true);
    Played quiet = Play(steps, 11);
    EXPECT_TRUE(quiet.sent == every.sent) << "the same reports in the same order";
    EXPECT_TRUE(quiet.sent_at_tick == every.sent_at_tick) << "each report between the same two ticks";
    ASSERT_EQ(quiet.picture_at_tick.size(), every.picture_at_tick.size());
    size_t k = 0;
    while (k < every.picture_at_tick.size() && quiet.picture_at_tick[k] == every.picture_at_tick[k]) ++k;
    EXPECT_EQ(k, every.picture_at_tick.size()) << "the same picture at every tick; first differs at tick " << k;
    EXPECT_LT(quiet.passes, every.passes - silent * 9 / 10) << "most silent ticks make no pass";
  }
}

// Every pass that left the redraw out is checked against the full redraw it
// left out: the video memory, byte for byte, and the state the screens keep.
uint32_t vmem_before[kVideoCells];
uint8_t records_before[kRecords][256];

TEST_F(Passes, APassWithoutRedrawLeavesTheVideoMemoryAFullRedrawLeaves) {
  for (unsigned seed : {2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<Step> steps = Script(seed);
    HeadlessReset();
    ResetRecords();
    ResetCom();
    ASSERT_EQ(AppStart(2, kArgv), -1);
    for (const Step& s : steps) Queue(s, 0);
    HeadlessQuit();
    int skipped = 0, drawn = 0;
    for (bool going = true; going;) {
      uint32_t draws = ScreenDraws;
      going = AppPass();
      if (ScreenDraws != draws) {
        ++drawn;
        continue;
      }
      ++skipped;
      std::memcpy(vmem_before, VMEM, sizeof VMEM);
      for (int r = 0; r < kRecords; ++r) std::memcpy(records_before[r], RecordBytes(r), LEN[r]);
      uint8_t positions[] = {B1Pos, D1Pos, B2Pos, D2Pos, B5Pos, PgmListCPos, PPos, B10APos, B10BPos};
      int32_t x = X;
      Screen();
      size_t at = 0;
      while (at < kVideoCells && vmem_before[at] == VMEM[at]) ++at;
      ASSERT_EQ(at, kVideoCells) << "after pass " << skipped + drawn << ", mode " << int(DATA3.REZIM)
                                 << ", LCDOn " << int(LCDOn) << ", ComErr " << int(ComErr);
      for (int r = 0; r < kRecords; ++r)
        ASSERT_EQ(std::memcmp(records_before[r], RecordBytes(r), LEN[r]), 0) << "DATA" << r + 1;
      uint8_t after[] = {B1Pos, D1Pos, B2Pos, D2Pos, B5Pos, PgmListCPos, PPos, B10APos, B10BPos};
      ASSERT_EQ(std::memcmp(positions, after, sizeof after), 0) << "the lists' scroll positions";
      ASSERT_EQ(X, x);
    }
    AppStop();
    EXPECT_GT(skipped, drawn) << "most passes of repeated frames and ticks draw nothing";
    EXPECT_GT(drawn, 20);
  }
}
}  // namespace
