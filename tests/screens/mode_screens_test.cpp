// Manual operation, dressing, the running cycles and the service screens: their
// captions, hand-wheel symbols, selected rows, the running dwell value, texts
// and message strips.
#include <gtest/gtest.h>

#include <cstring>

#include "screens/modes_probe.h"
#include "ui/kamenicky.h"
#include "ui/util.h"

namespace {
using namespace modes;

// Indexes into HWPos. The list place is 4 on these screens but 5 in the menu tests, so the
// constants cannot be shared.
constexpr int kXPlace = 0, kZPlace = 1, kSecondXPlace = 2, kListPlace = 4;
const std::vector<int> kAxisPlaces = {kXPlace, kZPlace, kSecondXPlace, kListPlace};
const Keys kNoKeys(8, nullptr);

// SetUp and Pass are public here because RunCycleCases, a free function, calls them on the
// fixture.
class ModeTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetRecords();
    InitScr();
    // The value texts are cleared so that a text found after a pass was written by the screen
    // under test and not by an earlier one.
    std::memset(PrmV, 0, sizeof PrmV);
    DATA1.F1[1] = 0xFB;   // INCL -5
    DATA1.F2[1] = 0x03;   // INCR 3
    // The dwell cases use 3, 5 or 255 in TCH_STAV, so a T1 that still reads 9 shows that nothing
    // was copied into it.
    DATA1.T1 = 9;
  }
  Snapshot Pass(void (*screen)()) {
    for (const char*& b : Btns) b = nullptr;
    screen();
    return Snapshot::Take();
  }
};

TEST_F(ModeTest, ManualOperationFollowsTheHandWheel) {
  // TLAC bit 3 puts the wheel on Z and wins over bit 0, which picks the second X. Bit 4 marks the
  // first X with 1 and the second with 3 but has no effect on Z, where bit 5 gives 2. The T
  // caption needs ZPUVR 1 along with UVRATE bit 4 or 7: with ZPUVR 2 even 0x90 leaves A. On Z the
  // SET caption appears only together with T.
  const struct {
    const char* what;
    uint8_t tlac, zpuvr, uvrate;
    Keys keys;
    WheelAt wheel;
  } cases[] = {
      {"first X", 0x00, 0, 0, {GoTo, "0", "RES", "X", "SET", "A", "X/Z", nullptr}, {kXPlace, 0}},
      {"first X, 10x", 0x10, 0, 0, {GoTo, "0", "RES", "X", "SET", "A", "X/Z", nullptr}, {kXPlace, 1}},
      {"second X, 100x", 0x11, 0, 0, {GoTo, "0", "RES", "X", "SET", "A", "X/Z", nullptr}, {kSecondXPlace, 3}},
      {"second X", 0x01, 0, 0, {GoTo, "0", "RES", "X", "SET", "A", "X/Z", nullptr}, {kSecondXPlace, 0}},
      {"V window", 0x40, 0, 0, {GoTo, "0", "RES", "X", "SET", "V", "X/Z", nullptr}, {kXPlace, 0}},
      {"Z", 0x08, 0, 0, {nullptr, nullptr, "RES", "Z", nullptr, nullptr, "X/Z", nullptr}, {kZPlace, 0}},
      {"Z, 20x", 0x28, 0, 0, {nullptr, nullptr, "RES", "Z", nullptr, nullptr, "X/Z", nullptr}, {kZPlace, 2}},
      {"Z before second X", 0x19, 0, 0, {nullptr, nullptr, "RES", "Z", nullptr, nullptr, "X/Z", nullptr}, {kZPlace, 0}},
      {"dwell times", 0x00, 1, 0x10, {GoTo, "0", "RES", "X", "SET", "T", "X/Z", nullptr}, {kXPlace, 0}},
      {"dwell times on Z", 0x08, 1, 0x80, {nullptr, nullptr, "RES", "Z", "SET", "T", "X/Z", nullptr}, {kZPlace, 0}},
      {"dwell times switched off", 0x00, 2, 0x90, {GoTo, "0", "RES", "X", "SET", "A", "X/Z", nullptr}, {kXPlace, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    DATA3.TLAC = c.tlac;
    DATA6.ZPUVR = c.zpuvr;
    DATA3.UVRATE = c.uvrate;
    Snapshot shot = Pass(ScrA1);
    ExpectKeys(shot, c.keys);
    ExpectWheels(shot, kAxisPlaces, {c.wheel});
    EXPECT_EQ(Against(shot, kLabel, [] { Label("\x81\x01"); }), "") << "label";
    ExpectStrip(shot, 0, 0);
  }
}

TEST_F(ModeTest, DressingHasItsKeysAndNoHandWheel) {
  // In manual operation this value draws the wheel on Z. Here all four places must stay bare,
  // which shows that dressing ignores it.
  DATA3.TLAC = 0x19;
  Snapshot shot = Pass(ScrE1);
  ExpectKeys(shot, {GoTo, "DIA", "RES", "DIA", nullptr, nullptr, nullptr, nullptr});
  ExpectWheels(shot, kAxisPlaces, {});
  EXPECT_EQ(Against(shot, kLabel, [] {
              Label("D\x7F" "A");
              Text(65, 20, "\x36", SYMBOL, 0);
            }), "") << "label and pictogram";
  ExpectStrip(shot, 64, 0);
}

// One pass of a running cycle: the records to set, then the selected row with 255 for none, the
// expected T1, the captions and the wheels. An empty wheel list demands bare background at all
// four places.
struct CycleCase {
  const char* what;
  uint8_t aut, tch, tlac, uvrate;
  uint8_t sel;
  uint8_t t1;   // DATA1.T1 after the pass, from 9
  Keys keys;
  std::vector<WheelAt> wheels;
};
const Keys kIdleX = {"WSP", nullptr, "RES", "X", nullptr, nullptr, "X/Z", nullptr};
const Keys kIdleZ = {"WSP", nullptr, "RES", "Z", nullptr, nullptr, "X/Z", nullptr};
const Keys kRunning = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "X/Z", nullptr};

// Runs the cases of one cycle screen. It resets the fixture, sets the records, draws the screen
// once and checks T1, its text, the keys, the list, the wheels and the strip. dwellSlot is the
// index in PrmV of the spark-out row, which differs between the screens.
void RunCycleCases(ModeTest& test, void (*screen)(), const char* const* names, uint8_t rows,
                   uint8_t msg, const std::vector<CycleCase>& cases, uint8_t dwellSlot) {
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.what);
    test.SetUp();
    DATA3.AUT_STAV = c.aut;
    DATA3.TCH_STAV = c.tch;
    DATA3.TLAC = c.tlac;
    DATA3.UVRATE = c.uvrate;
    Snapshot shot = test.Pass(screen);
    EXPECT_EQ(DATA1.T1, c.t1);
    // Room for three digits and the terminator, as needed by the case with dwell 255.
    char t1[4];
    b2s(t1, &c.t1, 0);
    EXPECT_STREQ(PrmV[dwellSlot], t1) << "the spark-out row shows T1";
    ExpectKeys(shot, c.keys);
    EXPECT_EQ(Against(shot, ListRect(165, 15, 91, rows), [&] {
                // The reference uses PrmP as the pass left it, so the picture checks names, layout
                // and selection. The spark-out text is compared separately above.
                List(165, 15, 91, rows, names, PrmP, rows, c.sel, nullptr, 1);
              }), "") << "list";
    ExpectWheels(shot, kAxisPlaces, c.wheels);
    ExpectStrip(shot, msg, 0);
  }
}

TEST_F(ModeTest, PlungeCycleShowsTheRunningSparkOut) {
  // Only state 4 copies TCH_STAV to T1 and selects row 1; state 5 does neither. The X wheel
  // disappears once the cycle runs, but the Z wheel stays, as 0x28 shows. UVRATE 0x90 has no
  // effect on this screen.
  const std::vector<CycleCase> cases = {
      {"idle", 0, 3, 0x00, 0, 255, 9, kIdleX, {{kXPlace, 0}}},
      {"idle, 10x", 0, 3, 0x10, 0, 255, 9, kIdleX, {{kXPlace, 1}}},
      {"idle on Z", 0, 3, 0x18, 0, 255, 9, kIdleZ, {{kZPlace, 0}}},
      {"running: no wheel", 2, 3, 0x10, 0x90, 255, 9, kRunning, {}},
      {"running on Z, 20x", 2, 3, 0x28, 0, 255, 9, kRunning, {{kZPlace, 2}}},
      {"spark-out", 4, 3, 0x00, 0, 1, 3, kRunning, {}},
      {"spark-out, dwell 255", 4, 255, 0x00, 0x90, 1, 255, kRunning, {}},
      {"state 5", 5, 3, 0x00, 0, 255, 9, kRunning, {}},
  };
  RunCycleCases(*this, ScrD6, PrmListB6, 2, 53, cases, 1);
}

TEST_F(ModeTest, LongitudinalCycleShowsTheIncrementOrTheSparkOut) {
  // While running, UVRATE bit 7 selects row 0 and bit 4 row 1, and bit 7 wins when both are set.
  // An increment also outranks the spark-out row, yet T1 still takes TCH_STAV, here 5. The second
  // wheel beside the list appears only when the axis wheel is on X, and TLAC bit 4 marks both.
  // UVRATE 0x6F holds every bit except 7 and 4 and must select nothing.
  const std::vector<CycleCase> cases = {
      {"idle", 0, 3, 0x00, 0x90, 255, 9, kIdleX, {{kXPlace, 0}}},
      {"idle on Z", 0, 3, 0x08, 0, 255, 9, kIdleZ, {{kZPlace, 0}}},
      {"running", 2, 3, 0x10, 0, 255, 9, kRunning, {{kXPlace, 1}}},
      {"increment left", 2, 3, 0x00, 0x80, 0, 9, kRunning, {{kXPlace, 0}, {kListPlace, 0}}},
      {"increment right", 2, 3, 0x00, 0x10, 1, 9, kRunning, {{kXPlace, 0}, {kListPlace, 0}}},
      {"both: left wins, 10x", 2, 3, 0x10, 0x90, 0, 9, kRunning, {{kXPlace, 1}, {kListPlace, 1}}},
      {"increment on Z", 2, 3, 0x08, 0x10, 1, 9, kRunning, {{kZPlace, 0}}},
      {"spark-out", 4, 5, 0x00, 0x00, 2, 5, kRunning, {{kXPlace, 0}}},
      {"spark-out at an increment", 4, 5, 0x00, 0x80, 0, 5, kRunning, {{kXPlace, 0}, {kListPlace, 0}}},
      {"other UVRATE bits", 2, 3, 0x6F, 0x6F, 255, 9, kRunning, {{kZPlace, 2}}},
  };
  RunCycleCases(*this, ScrD7, PrmListB7, 3, 54, cases, 2);
}

TEST_F(ModeTest, GroupCycleShowsOnlyTheZWheel) {
  // 0x17 sets bits 0, 1, 2 and 4 and still shows no wheel, so bit 3 is the one that counts; bit 5
  // adds the 20x mark.
  const struct {
    uint8_t tlac;
    std::vector<WheelAt> wheels;
  } cases[] = {{0x00, {}}, {0x17, {}}, {0x08, {{kZPlace, 0}}}, {0x28, {{kZPlace, 2}}}};
  for (const auto& c : cases) {
    // The plus promotes the byte to int, so the trace prints a number and not a character.
    SCOPED_TRACE(+c.tlac);
    SetUp();
    DATA3.TLAC = c.tlac;
    DATA3.AUT_STAV = 0;
    Snapshot shot = Pass(ScrD10);
    ExpectKeys(shot, kNoKeys);
    ExpectWheels(shot, kAxisPlaces, c.wheels);
    EXPECT_EQ(Against(shot, kLabel, [] { Label("G"); }), "") << "label";
    ExpectStrip(shot, 57, 0);
  }
}

TEST_F(ModeTest, ServiceScreenShowsVarInTheFirstWindow) {
  // Three bytes in two's complement, high byte first: 0xFFFFFE is -2 thousandths.
  const uint8_t var[3] = {0xFF, 0xFF, 0xFE};   // -0.002
  std::memcpy(DATA3.VAR, var, 3);
  Snapshot shot = Pass(ScrJ1);
  ExpectKeys(shot, {"SET", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(Against(shot, {8, 62, 138, 85}, [] { WinL(8, 62, "", "\xAD\xB0\xAE\xB0\xB0\xB2"); }), "");
  ExpectStrip(shot, 128, 0);
}

TEST_F(ModeTest, StartScreenAsksAndWaits) {
  // On ScrJ2, ERROD 104 and 105 remove the GO caption, 106 brings it back and 115 replaces it with
  // ANO and NE. ScrJ5 keeps GO for the same codes, so the two screens must not share this choice.
  const struct {
    void (*screen)();
    uint8_t errod;
    Keys keys;
    uint8_t msg;
  } cases[] = {
      {ScrJ2, 0, {nullptr, nullptr, "GO", nullptr, nullptr, nullptr, nullptr, nullptr}, 129},
      {ScrJ2, 104, kNoKeys, 129},
      {ScrJ2, 105, kNoKeys, 129},
      {ScrJ2, 106, {nullptr, nullptr, "GO", nullptr, nullptr, nullptr, nullptr, nullptr}, 129},
      {ScrJ2, 115, {"ANO", nullptr, "NE", nullptr, nullptr, nullptr, nullptr, nullptr}, 129},
      {ScrJ5, 0, {nullptr, nullptr, "GO", nullptr, nullptr, nullptr, nullptr, nullptr}, 132},
      {ScrJ5, 104, {nullptr, nullptr, "GO", nullptr, nullptr, nullptr, nullptr, nullptr}, 132},
      {ScrJ5, 115, {nullptr, nullptr, "GO", nullptr, nullptr, nullptr, nullptr, nullptr}, 132},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.screen == ScrJ2 ? "ScrJ2" : "ScrJ5") + " ERROD " +
                 std::to_string(c.errod));
    SetUp();
    DATA3.ERROD = c.errod;
    Snapshot shot = Pass(c.screen);
    ExpectKeys(shot, c.keys);
    // The rectangle ends at x 264 and y 202, just before the keys and the strip, which have their
    // own checks.
    EXPECT_EQ(Against(shot, {1, 1, 264, 202}, [] {
                LogoBkgr();
                Logo(7, 22, LOGO);
              }), "") << "logo";
    ExpectStrip(shot, c.msg, 0);
  }
}

TEST_F(ModeTest, SetUpCountersShowTheHighNibbleOfVar) {
  // Only the upper four bits count: 0x5A gives 5, 0x0F gives 0 and 0xF0 gives 15.
  const struct {
    void (*screen)();
    uint8_t var2;
    const char* text;
    uint8_t msg;
  } cases[] = {
      {ScrJ3, 0x5A, "SETUP 5", 130},   {ScrJ3, 0x0F, "SETUP 0", 130},
      {ScrJ3, 0xF0, "SETUP 15", 130},  {ScrJ4, 0x5A, "ADJ DIA 5", 131},
      {ScrJ4, 0xFF, "ADJ DIA 15", 131},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    // The other two bytes are filled with ones, so a screen reading the wrong byte would show 15
    // where 5 or 0 is expected.
    DATA3.VAR[0] = 0xFF, DATA3.VAR[1] = 0xFF, DATA3.VAR[2] = c.var2;
    Snapshot shot = Pass(c.screen);
    if (c.screen == ScrJ3) {
      EXPECT_STREQ(s, c.text);   // ScrJ4's help reuses s
    }
    ExpectKeys(shot, {nullptr, nullptr, "RES", nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(Against(shot, {1, 1, 264, 202}, [&] { CText(140, 95, c.text, LARGE, 0); }), "");
    ExpectStrip(shot, c.msg, 0);
  }
}

TEST_F(ModeTest, DiagnosticModeShowsTheLcdUnlessTheDiagnosticLineDoes) {
  const struct {
    // The SET caption is expected for PROGRAM 8 and 255 but not for 7. LCDOn alone decides whether
    // the old display is drawn.
    uint8_t program, lcdOn;
    Keys keys;
  } cases[] = {
      {7, 0, kNoKeys},
      {8, 0, {nullptr, nullptr, nullptr, nullptr, "SET", nullptr, nullptr, nullptr}},
      {255, 1, {nullptr, nullptr, nullptr, nullptr, "SET", nullptr, nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("PROGRAM " + std::to_string(c.program) + " LCDOn " + std::to_string(c.lcdOn));
    SetUp();
    DATA3.PROGRAM = c.program;
    DATA3.ERROD = 5;   // no strip shows it
    LCDOn = c.lcdOn;
    // The text is exactly 16 characters, so the copy leaves out the terminator.
    std::memcpy(DATA3.LCD1, "M74 DIAGNOSTICS ", 16);
    Snapshot shot = Pass(ScrJ6);
    ExpectKeys(shot, c.keys);
    // This area reaches down to y 238 and includes the strip, so an error message drawn for ERROD
    // 5 would show up as a difference.
    EXPECT_EQ(Against(shot, {1, 1, 264, 238}, [&] {
                CText(135, 95, "DIAGNOSTIC MODE", LARGE, 0);
                if (!c.lcdOn) OldLCD(6, 210);
              }), "");
  }
}

}  // namespace
