// The controller link through the headless platform: frames in, records,
// link error, panel reports out, tick counters, the keyboard hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/records.h"
#include "input/kbd.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/tick.h"
#include "platform/wait.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A frame as the controller sends it: start, type, length, data, checksum.
Bytes Frame(uint8_t type, const Bytes& data) {
  // Sized once and filled in place: growing a three-byte vector by insert
  // trips GCC 12's -Warray-bounds at -O3, a false positive.
  Bytes f(data.size() + 3);
  f[0] = 0xAA;
  f[1] = type;
  f[2] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), f.begin() + 3);
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(static_cast<uint8_t>(-sum));
  return f;
}

Bytes Filled(size_t n, uint8_t first) {
  Bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(first + i);
  return d;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetRecords();
    ResetCom();
    InitCOM(1);
    InitKbd();
  }
  void TearDown() override {
    CloseKbd();
    CloseCOM();
  }
  static void Feed(const Bytes& b) {
    HeadlessSerialFeed(b.data(), b.size());
    ServiceInterrupts();
  }
  static void Ticks(int n) {
    HeadlessTicks(n);
    ServiceInterrupts();
  }
  // The link's share of one main-loop pass.
  static void Pass() {
    ServiceInterrupts();
    SendSts();
    RecvSts(LEN);
  }
  static Bytes Sent() {
    size_t n = 0;
    const uint8_t* p = HeadlessSerialSent(&n);
    Bytes out(p, p + n);
    HeadlessSerialClearSent();
    return out;
  }
};

TEST_F(Link, ReceiverAcceptsAndDropsFrames) {
  const Bytes kY = {0xAA, 0x59, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0xF5};
  Bytes withAA = Frame('Z', {0x01, 0xAA, 0x55, 0x03});
  Bytes badSum = Frame('Z', {1, 2, 3});
  badSum.back() ^= 1;
  struct Case {
    const char* what;
    Bytes stream;
    bool accepted;
    uint8_t type, length;
  } cases[] = {
      {"the Y example", kY, true, 0x59, 8},
      {"length 0", Frame('Z', {}), true, 'Z', 0},
      {"0xAA inside the data", withAA, true, 'Z', 4},
      {"wrong checksum", badSum, false, 0, 0},
      {"type below U", Frame('T', {1, 2}), false, 0, 0},
      {"type above Z", Frame('[', {1, 2}), false, 0, 0},
      {"AA AA 55: the second start is no type", Bytes{0xAA} + Frame('U', Filled(141, 0)), false, 0, 0},
      {"garbage, then a frame", Bytes{0x13, 0x55, 0x00, 0xFF} + kY, true, 0x59, 8},
  };
  for (const Case& c : cases) {
    SetUp();
    Feed(c.stream);
    EXPECT_EQ(dbuf2[0], c.type) << c.what;
    EXPECT_EQ(dbuf2[1], c.length) << c.what;
    EXPECT_EQ(wdog, c.accepted ? 90 : 0) << c.what;
    EXPECT_EQ(comsts, 0) << c.what;
  }
  SetUp();
  Feed(withAA);
  EXPECT_EQ(dbuf2[3], 0xAA);
  EXPECT_EQ(dbuf2[4], 0x55);
}

TEST_F(Link, NewestFrameWinsAndShortFramesKeepTheOldTail) {
  Feed(Frame('Z', Filled(20, 100)) + Frame('Z', Filled(4, 7)));
  EXPECT_EQ(dbuf2[1], 4);
  EXPECT_EQ(dbuf2[2], 7);
  EXPECT_EQ(dbuf2[5], 10);
  EXPECT_EQ(dbuf2[2 + 4], 104);    // from the earlier, longer frame
  EXPECT_EQ(dbuf2[2 + 19], 119);
}

TEST_F(Link, ReceiveTimeoutDropsAFrameAfterTwoSilentTicks) {
  Bytes f = Frame('Z', Filled(10, 1));
  Bytes head(f.begin(), f.begin() + 6), tail(f.begin() + 6, f.end());

  Feed(head);
  Ticks(1);                        // one silent tick: the frame goes on
  Feed(tail);
  EXPECT_EQ(wdog, 90);

  SetUp();
  Feed(head);
  Ticks(2);                        // two ticks: comtmr ran out, but the reset comes on the third
  EXPECT_EQ(comsts, 3);
  Ticks(1);
  EXPECT_EQ(comsts, 0);
  Feed(tail);
  EXPECT_EQ(wdog, 0);
}

TEST_F(Link, IntakeCopiesTheRecordsOfEachFrameType) {
  Pass();
  Feed(Frame('U', Filled(141, 1)));
  Pass();
  EXPECT_EQ(DATA1.OSA[0], 1);
  EXPECT_EQ(DATA1.XSAC[2], 52);
  EXPECT_EQ(DATA3.ZOSX[0], 53);
  EXPECT_EQ(DATA3.LCD2[15], 141);

  Feed(Frame('V', Bytes(164, 0xEE)));
  Pass();
  EXPECT_EQ(DATA2.EEPROM[74], 0xEE);
  EXPECT_EQ(DATA3.ZOSX[0], 0xEE);
  EXPECT_EQ(DATA1.OSA[0], 1);      // DATA1, 4, 5, 6 untouched by V
  EXPECT_EQ(DATA4.XRAM[0], 0);

  Feed(Frame('W', Bytes(141, 0x44)));
  Feed(Frame('X', Bytes(141, 0x55)));   // only the newest survives to the intake
  Pass();
  EXPECT_EQ(DATA5.DUMMY[6], 0x55);
  EXPECT_EQ(DATA4.XRAM[0], 0);

  Feed(Frame('Y', Filled(8, 0x60)));
  Pass();
  EXPECT_EQ(DATA6.KOLEC, 0x60);
  EXPECT_EQ(DATA6.XPALCE, 0x67);

  Data3Rec before = DATA3;
  Feed(Frame('Z', Filled(30, 9)));
  Pass();
  EXPECT_EQ(std::memcmp(&before, &DATA3, sizeof before), 0);
  EXPECT_EQ(ComErr, 0);
}

// Which records a frame brings is remembered from start on: a record the
// controller never sent still holds the zeros of power-on, which are no value
// of its (the parameter memory comes in "V" frames alone).
TEST_F(Link, EachFrameMarksTheRecordsItBrought) {
  constexpr uint8_t kStatus = 1u << 2;
  struct Case {
    uint8_t type;
    size_t size;
    uint8_t in;   // RecordsIn after this frame and those before it
  } cases[] = {
      {'Z', 30, 0},                        // not a record frame
      {'Y', 8, 1u << 5},                   // DATA6 alone
      {'U', 141, (1u << 5) | (1u << 0) | kStatus},
      {'W', 141, (1u << 5) | (1u << 0) | (1u << 3) | kStatus},
      {'V', 164, (1u << 5) | (1u << 0) | (1u << 3) | (1u << 1) | kStatus},
      {'X', 141, 0x3F},
  };
  Pass();
  EXPECT_EQ(RecordsIn, 0) << "nothing before the first frame";
  for (const Case& c : cases) {
    Feed(Frame(c.type, Bytes(c.size, 0x21)));
    Pass();
    EXPECT_EQ(RecordsIn, c.in) << "after " << c.type;
  }
  ResetRecords();
  EXPECT_EQ(RecordsIn, 0);
  // A size table that gives a record less than its whole is not enough.
  Feed(Frame('V', Bytes(164, 0x21)));
  uint8_t shortV[kRecords];
  std::memcpy(shortV, LEN, sizeof shortV);
  shortV[1] = 24;
  RecvSts(shortV);
  EXPECT_EQ(RecordsIn, kStatus) << "DATA2 cut short before P17";
}

TEST_F(Link, LinkErrorRisesAfterNinetySilentTicksAndClearsOnAGoodFrame) {
  Pass();
  EXPECT_EQ(ComErr, 1);            // no frame yet
  Feed(Frame('Z', {}));
  EXPECT_EQ(ComErr, 0);
  Ticks(89);
  Pass();
  EXPECT_EQ(ComErr, 0);
  Ticks(1);
  Pass();
  EXPECT_EQ(ComErr, 1);
  Feed(Frame('Y', Filled(8, 1)));
  EXPECT_EQ(ComErr, 0);
}

TEST_F(Link, RecordsSurviveRandomLineNoise) {
  Feed(Frame('U', Filled(141, 3)));
  Pass();
  Data1Rec d1 = DATA1;
  Data3Rec d3 = DATA3;
  std::mt19937 rng(74);
  Bytes noise(20000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
  for (size_t i = 0; i < noise.size(); i += 500) {
    Bytes chunk(noise.begin() + static_cast<long>(i), noise.begin() + static_cast<long>(i + 500));
    Feed(chunk);
    Ticks(3);                      // the receiver resets between chunks
    if (dbuf2[0] == 'U' || dbuf2[0] == 'V' || dbuf2[0] == 'W' || dbuf2[0] == 'X' || dbuf2[0] == 'Y')
      break;                       // noise made a good frame: the test below would not hold
    Pass();
  }
  if (dbuf2[0] == 'U') {
    EXPECT_EQ(std::memcmp(&d1, &DATA1, sizeof d1), 0);
    EXPECT_EQ(std::memcmp(&d3, &DATA3, sizeof d3), 0);
  }
  Feed(Frame('U', Filled(141, 9)));
  Pass();
  EXPECT_EQ(DATA1.OSA[0], 9);
}

TEST_F(Link, IntakeStaysInsideBuffersWhateverTheSizeTable) {
  Feed(Frame('V', Bytes(255, 0x11)));
  const uint8_t huge[kRecords] = {255, 255, 255, 255, 255, 255};
  RecvSts(huge);                   // held to the records and the 256 data bytes
  EXPECT_EQ(DATA2.EEPROM[74], 0x11);
}

TEST_F(Link, FullReports) {
  struct Case {
    uint8_t prep;
    int16_t f1, f2, f3, f4;
    uint8_t status;
  } cases[] = {{2, 1, 0, 0, 0, 0x83}, {0, 0, 1, 1, 1, 0x71}, {4, 0, 0, 0, 0, 0x05}};
  for (const Case& c : cases) {
    SetUp();
    Prep = c.prep;
    Fn1 = c.f1, Fn2 = c.f2, Fn3 = c.f3, Fn4 = c.f4;
    SendSts();
    EXPECT_EQ(Sent(), (Bytes{0x0F, c.status}));
    EXPECT_EQ(tmr, 55);
  }
}

TEST_F(Link, StartUpReportsEverythingOncePerPass) {
  const Bytes expect[] = {{0x0F, 0x01}, {0x4C, 0x00}, {0x4C, 0x03}, {0x4C, 0x02}, {0x4C, 0x01}, {}};
  for (const Bytes& e : expect) {
    EXPECT_TRUE(e.empty() != ReportDue());
    Pass();
    EXPECT_EQ(Sent(), e);
  }
  Ticks(54);
  Pass();
  EXPECT_EQ(Sent(), Bytes{});
  Ticks(1);                        // 55 ticks after the last full report
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x01}));
}

TEST_F(Link, KeyAndSwitchReports) {
  for (int i = 0; i < 5; ++i) Pass();
  Sent();
  Ticks(10);

  Prep = 3;                        // the switch moved: a full report at once
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x04}));
  EXPECT_EQ(tmr, 55);

  HeadlessPress(0x3B);             // F1 and F2 at the same moment: F1 first
  HeadlessPress(0x3C);
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x6C, 0x00}));
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x6C, 0x03}));

  HeadlessRelease(0x3B);           // pressed and released within one pass: nothing
  HeadlessPress(0x3B);
  Pass();
  EXPECT_EQ(Sent(), Bytes{});
}

TEST_F(Link, F4WhileF3IsHeldTogglesTheDiagnosticLine) {
  for (int i = 0; i < 5; ++i) Pass();
  Sent();
  HeadlessPress(0x3D);
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x6C, 0x02}));
  HeadlessPress(0x3E);
  Pass();
  EXPECT_EQ(LCDOn, 1);
  EXPECT_EQ(Sent(), Bytes{});
  HeadlessRelease(0x3E);           // released while F3 is held: not reported
  Pass();
  EXPECT_EQ(Sent(), Bytes{});
  HeadlessPress(0x3E);
  Pass();
  EXPECT_EQ(LCDOn, 0);
  HeadlessRelease(0x3D);           // F3 first, then F4: the release of F4 is reported
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x4C, 0x02}));
  HeadlessRelease(0x3E);
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x4C, 0x01}));
}

TEST_F(Link, AStalledLineDropsTheWholeReport) {
  HeadlessSerialStall(true);
  Pass();
  EXPECT_FALSE(ReportDue()) << "nothing can go out: the loop may sleep";
  HeadlessSerialStall(false);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_TRUE(ReportDue());
  Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x01}));   // the report that could not go out, at once
}

// A line that is back is a line opened anew, which may have lost what the
// one before still held: the first passes on it report as at power-on, the
// full report and then every key's state in the usual order, so that keys
// held over the outage are reported as held.
TEST_F(Link, ChangesWhileTheLineIsDownAreReportedWhenItIsBack) {
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01}));
  HeadlessSerialStall(true);
  Prep = 3;
  HeadlessPress(0x3B);             // F1 held over the outage
  Pass();
  HeadlessPress(0x3C);             // F2 pressed and released meanwhile: no change to report
  Pass();
  HeadlessRelease(0x3C);
  HeadlessPress(0x3E);             // F4 held
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(Sent(), Bytes{});
  HeadlessSerialStall(false);
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x84 | 0x40, 0x6C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x6C, 0x01}));
  EXPECT_FALSE(ReportDue());
}

TEST_F(Link, TheDiagnosticLineSwitchesWhileTheLineIsDown) {
  for (int i = 0; i < 6; ++i) Pass();
  Sent();
  HeadlessSerialStall(true);
  HeadlessPress(0x3D);
  Pass();
  HeadlessPress(0x3E);
  Pass();
  EXPECT_EQ(LCDOn, 1);
  HeadlessRelease(0x3E);
  HeadlessRelease(0x3D);
  Pass();
  HeadlessSerialStall(false);
  for (int i = 0; i < 6; ++i) Pass();
  // F3 went down and up unseen by the controller; the line back reports every
  // key released, F4 last.
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x01, 0x4C, 0x00, 0x4C, 0x03, 0x4C, 0x02, 0x4C, 0x01}));
  EXPECT_EQ(LCDOn, 1);
}

TEST_F(Link, F4HeldWithF3OverAnOutageStaysTheDisplaysOwn) {
  for (int i = 0; i < 6; ++i) Pass();
  HeadlessPress(0x3D);
  Pass();
  HeadlessPress(0x3E);             // the diagnostic line, not reported
  Pass();
  Sent();
  HeadlessSerialStall(true);
  Pass();
  HeadlessSerialStall(false);
  for (int i = 0; i < 6; ++i) Pass();
  EXPECT_EQ(Sent(), (Bytes{0x0F, 0x51, 0x4C, 0x00, 0x4C, 0x03, 0x6C, 0x02}));
  EXPECT_EQ(LCDOn, 1) << "starting over does not switch the diagnostic line again";
  HeadlessRelease(0x3E);
  Pass();
  EXPECT_EQ(Sent(), Bytes{});
}

TEST_F(Link, TickCounters) {
  tmr = 55;
  wdog = 90;
  Ticks(54);
  EXPECT_EQ(tmr, 1);
  Ticks(1);
  EXPECT_EQ(tmr, 0);
  Ticks(100);
  EXPECT_EQ(tmr, 0);
  EXPECT_EQ(wdog, 0);

  SetUp();
  std::vector<int> flips;
  uint8_t last = bflag;
  for (int tick = 1; tick <= 31; ++tick) {
    Ticks(1);
    if (bflag != last) flips.push_back(tick);
    last = bflag;
  }
  EXPECT_EQ(flips, (std::vector<int>{1, 11, 21, 31}));
}

// Handlers installed before the link and the hook: they still get every tick
// and every key event, and the close puts them back.
int earlierTicks;
std::vector<std::pair<uint8_t, int16_t>> earlierKeys;   // code, and Fn1 as it was then
void EarlierTick() { ++earlierTicks; }
bool EarlierKey(uint8_t code) {
  earlierKeys.emplace_back(code, Fn1);
  return false;                    // it would let every key into the queue
}

TEST_F(Link, EarlierHandlersGetEveryEventAndComeBackAtClose) {
  CloseKbd();
  CloseCOM();
  earlierTicks = 0;
  earlierKeys.clear();
  TickSetHandler(EarlierTick);
  KbdSetHook(EarlierKey);
  InitCOM(1);
  InitKbd();
  Ticks(3);
  EXPECT_EQ(earlierTicks, 3);
  HeadlessPress(0x3B);
  HeadlessRelease(0x3B);
  HeadlessPress(0x4D);
  ServiceInterrupts();
  // The key state is set before the event goes on.
  EXPECT_EQ(earlierKeys, (std::vector<std::pair<uint8_t, int16_t>>{{0x3B, 1}, {0xBB, 0}, {0x4D, 0}}));
  std::vector<int> codes;
  while (KbdHit()) codes.push_back(KbdRead());
  EXPECT_EQ(codes, (std::vector<int>{0, 77}));   // F1 stays out all the same
  CloseKbd();
  CloseCOM();
  EXPECT_EQ(TickSetHandler(nullptr), EarlierTick);
  EXPECT_EQ(KbdSetHook(nullptr), EarlierKey);
  InitCOM(1);
  InitKbd();
}

TEST_F(Link, KeyboardHookKeepsThePanelKeysOutOfTheQueue) {
  HeadlessPress(0x3B);
  HeadlessPress(0x3B);             // auto-repeat
  HeadlessPress(0x3E);
  HeadlessPress(0x3F);             // F5 passes
  HeadlessPress(0x4D);             // Right arrow passes
  HeadlessType('M');
  HeadlessPress(0x01);             // Esc
  ServiceInterrupts();
  EXPECT_EQ(Fn1, 1);
  EXPECT_EQ(Fn4, 1);
  std::vector<int> codes;
  while (KbdHit()) codes.push_back(KbdRead());
  EXPECT_EQ(codes, (std::vector<int>{0, 63, 0, 77, 'M', 27}));

  HeadlessFocusLost();             // the window lost the focus with F1 and F4 held
  ServiceInterrupts();
  EXPECT_EQ(Fn1, 0);
  EXPECT_EQ(Fn4, 0);
  EXPECT_FALSE(KbdHit());
}
}  // namespace
