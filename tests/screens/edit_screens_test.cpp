// The parameter-editing screens: the selected row, its captions, the
// hand-wheel symbol and the help text; the group program's two lists.
#include <gtest/gtest.h>

#include <cstring>

#include "screens/modes_probe.h"
#include "ui/kamenicky.h"

namespace {
using namespace modes;

// Places of the hand-wheel symbol. The small screens use the first; the group program uses the
// second while a row is only selected and the third while one of the ten program steps is being
// changed.
constexpr int kListPlace = 4, kStepsPlace = 7, kBetweenPlace = 8;
constexpr unsigned kNameKeys = 1u << 3 | 1u << 5;   // F2 and F3 lower: the row's name, in s

class EditTest : public ::testing::Test {
 protected:
  // Tests also call this before each of their cases, since one test body runs many. Clearing PrmV
  // keeps a text left by an earlier case from passing as one the screen has just rendered.
  void SetUp() override {
    ResetRecords();
    InitScr();
    std::memset(PrmV, 0, sizeof PrmV);
    DATA1.F1[0] = 0x01, DATA1.F1[1] = 0x2C;   // 300, its second byte alone 44
    DATA1.F2[1] = 0xFB;                       // -5
    DATA1.T1 = 7;
    DATA5.ABI = 2, DATA5.KAUD = 30, DATA5.NXD = 4;
    // Step k holds code k, so a case that overwrites one step leaves the others with known codes.
    for (int k = 0; k < 10; ++k) DATA4.THRDL[k] = static_cast<uint8_t>(k);
    // Three bytes, highest first: 0x003039 is 12345, shown in thousandths.
    const uint8_t detour[3] = {0x00, 0x30, 0x39};   // 12.345
    std::memcpy(DATA4.B_POINT, detour, 3);
  }
  // Clears the captions, runs the screen once and takes the picture. The screen's other results
  // stay in globals such as PrmV and B10APos, to be read before the next pass.
  Snapshot Pass(void (*screen)()) {
    for (const char*& b : Btns) b = nullptr;
    screen();
    return Snapshot::Take();
  }
};

struct SmallScreen {
  const char* name;
  void (*screen)();
  const char* label;
  const char* const* names;
  uint8_t rows;
  uint8_t help;
};
const SmallScreen kB6 = {"ScrB6", ScrB6, "P", PrmListB6, 2, 21};
const SmallScreen kB7 = {"ScrB7", ScrB7, "A", PrmListB7, 3, 22};
// The literal is split because A is a hex digit: unsplit, it would be read as part of the \x7F
// escape.
const SmallScreen kB11 = {"ScrB11", ScrB11, "D\x7F" "A", PrmListB11, 3, 26};

struct SmallCase {
  const SmallScreen* scr;
  const char* what;
  uint8_t parametr, aut, tlac;
  // The highlighted row counted from 0, or 255 when PARAMETR selects none. PARAMETR and row differ
  // by screen: 3 is row 0 on ScrB6 and ScrB7, but no row on ScrB11, which starts at 0.
  uint8_t sel;
  const char* name;   // the caption name of the row, nullptr: no captions
  bool axisKey;
  // 1 needs TLAC bit 4 and a row that takes the multiplier: F, INCL or INCR here. A running cycle
  // removes the keys but not this mark.
  uint8_t mode;       // the hand-wheel mark
};

TEST_F(EditTest, SmallScreensSelectTheRowAndOfferItsKeys) {
  const SmallCase cases[] = {
      {&kB6, "F", 3, 0, 0x10, 0, "F", true, 1},
      {&kB6, "F being changed", 3, 0, 0x11, 0, "F", true, 1},
      {&kB6, "T has no multiplier", 4, 0, 0x10, 1, "T", true, 0},
      {&kB6, "no multiplier without TLAC bit 4", 3, 0, 0x01, 0, "F", true, 0},
      {&kB6, "a cycle runs: no keys", 3, 2, 0x10, 0, nullptr, false, 1},
      {&kB6, "row 15 selects F", 15, 0, 0, 0, "F", true, 0},
      {&kB6, "row 0 selects nothing", 0, 0, 0x10, 255, nullptr, false, 0},
      {&kB6, "beyond the table", 16, 0, 0x10, 255, nullptr, false, 0},
      {&kB6, "255", 255, 0, 0xFF, 255, nullptr, false, 0},
      {&kB7, "DW", 5, 0, 0x10, 2, "DW", false, 0},
      {&kB7, "INCL", 3, 0, 0x11, 0, "INCL", false, 1},
      {&kB7, "INCR, cycle running", 4, 1, 0x10, 1, nullptr, false, 1},
      {&kB7, "row 15 selects nothing", 15, 0, 0, 255, nullptr, false, 0},
      {&kB11, "ABI while a cycle runs", 0, 1, 0x10, 0, "ABI", false, 0},
      {&kB11, "NXD being changed", 2, 0, 0x01, 2, "NXD", false, 0},
      {&kB11, "row 3 selects nothing", 3, 0, 0, 255, nullptr, false, 0},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(std::string(c.scr->name) + ": " + c.what);
    SetUp();
    DATA3.PARAMETR = c.parametr;
    DATA3.AUT_STAV = c.aut;
    DATA3.TLAC = c.tlac;
    Snapshot shot = Pass(c.scr->screen);
    Keys keys(8, nullptr);
    if (c.name) keys = {nullptr, nullptr, "RES", c.name, "SET", c.name, c.axisKey ? "X/Z" : nullptr, nullptr};
    ExpectKeys(shot, keys, c.name ? kNameKeys : 0);
    // TLAC bit 0 marks the selected row as being changed. The values come from the program's PrmP,
    // not from the case, so their texts are checked separately in SmallScreensRenderTheirValues.
    EXPECT_EQ(Against(shot, ListRect(165, 15, 91, c.scr->rows), [&] {
                List(165, 15, 91, c.scr->rows, c.scr->names, PrmP, c.scr->rows, c.sel, nullptr,
                     c.tlac & 1);
              }), "") << "list";
    EXPECT_EQ(Against(shot, kLabel, [&] { Label(c.scr->label); }), "") << "label";
    ExpectWheels(shot, {kListPlace}, {{kListPlace, c.mode}});
    ExpectStrip(shot, c.scr->help, c.sel);
  }
}

TEST_F(EditTest, SmallScreensRenderTheirValues) {
  const struct {
    const SmallScreen* scr;
    const char* values[3];
  } cases[] = {
      {&kB6, {"300", "7"}},
      {&kB7, {"44", "-5", "7"}},
      {&kB11, {"2", "30", "4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scr->name);
    SetUp();
    Pass(c.scr->screen);
    // Only as many slots as the screen has rows are compared; ScrB6 has two and its third expected
    // text is null.
    for (int i = 0; i < c.scr->rows; ++i) EXPECT_STREQ(PrmV[i], c.values[i]) << "slot " << i;
  }
}

// The group program.
constexpr Rect kSteps = {25, 63, 141, 63 + 13 * 9 + 3};
// Nine rows of 13 and 3 more: 63 + 117 + 3 = 183. The widths, 116 for the steps and 81 here, must
// agree with those given to List below.
constexpr Rect kChoices = {175, 63, 256, 63 + 13 * 9 + 3};

struct GroupCase {
  const char* what;
  uint8_t parametr, tlac;
  int step;             // THRDL byte set to `code`, -1 none
  uint8_t code;
  // The choice is highlighted only while a step is being changed. Codes 13 and 14 lead to rows 11
  // and 12, code 10 to row 10; a code without a choice gives 255.
  uint8_t sel, choice;  // the rows highlighted in the two lists
  const char* f3;       // the lower caption of F3
  WheelAt wheel;
  // First visible row of each list. Nine rows fit, so a selection past row 8 scrolls just far
  // enough to be the last one shown: row 11 gives 11 - 8 = 3. Without a selection the list starts
  // at 0.
  uint8_t stepsPos, choicesPos;
};

TEST_F(EditTest, GroupProgramShowsTheStepAndItsChoice) {
  const GroupCase cases[] = {
      {"step changed to AB", 4, 0x01, 4, 13, 4, 11, "PGM", {kBetweenPlace, 0}, 0, 3},
      {"step changed to ----", 8, 0x11, 8, 14, 8, 12, "PGM", {kBetweenPlace, 0}, 0, 4},
      {"step changed to TP", 9, 0x01, 9, 10, 9, 10, "PGM", {kBetweenPlace, 0}, 1, 2},
      {"step selected, not changed", 4, 0x10, 4, 13, 4, 255, "PGM", {kStepsPlace, 0}, 0, 0},
      {"code 11 names no choice", 2, 0x01, 2, 11, 2, 255, "PGM", {kBetweenPlace, 0}, 0, 0},
      {"code 15 names no choice", 2, 0x01, 2, 15, 2, 255, "PGM", {kBetweenPlace, 0}, 0, 0},
      {"code beyond the map", 2, 0x01, 2, 16, 2, 255, "PGM", {kBetweenPlace, 0}, 0, 0},
      {"code 255", 2, 0x01, 2, 255, 2, 255, "PGM", {kBetweenPlace, 0}, 0, 0},
      {"detour with multiplier", 10, 0x10, -1, 0, 10, 255, "TP", {kStepsPlace, 3}, 2, 0},
      {"detour being changed", 10, 0x11, -1, 0, 10, 255, "TP", {kStepsPlace, 3}, 2, 0},
      {"detour", 10, 0x00, -1, 0, 10, 255, "TP", {kStepsPlace, 0}, 2, 0},
      {"speed", 11, 0x11, -1, 0, 11, 255, "SPE1", {kStepsPlace, 0}, 3, 0},
      {"rows 12 to 15 select the speed", 15, 0x10, -1, 0, 11, 255, "SPE1", {kStepsPlace, 0}, 3, 0},
      {"beyond the table", 16, 0x11, -1, 0, 255, 255, "PGM", {kStepsPlace, 0}, 0, 0},
      {"255", 255, 0xFF, -1, 0, 255, 255, "PGM", {kStepsPlace, 0}, 0, 0},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    DATA3.PARAMETR = c.parametr;
    DATA3.TLAC = c.tlac;
    if (c.step >= 0) DATA4.THRDL[c.step] = c.code;
    Snapshot shot = Pass(ScrB10);
    // Only these two rows take the lower F3 caption from their own name; the steps, and no
    // selection at all, use the fixed "PGM".
    const bool named = c.sel == 10 || c.sel == 11;   // "TP=", "SPE1="
    ExpectKeys(shot, {nullptr, nullptr, "RES", "ALL", "SET", c.f3, nullptr, nullptr},
               named ? 1u << 5 : 0);
    EXPECT_EQ(B10APos, c.stepsPos);
    EXPECT_EQ(B10BPos, c.choicesPos);
    EXPECT_EQ(Against(shot, kSteps, [&] {
                // List gets the address of a local copy, so the expected drawing starts from the
                // expected position and leaves the program's own B10APos alone.
                uint8_t p = c.stepsPos;
                List(25, 63, 116, 9, PrmListB10A, PrmP, 12, c.sel, &p, c.tlac & 1);
              }), "") << "steps";
    EXPECT_EQ(Against(shot, kChoices, [&] {
                uint8_t p = c.choicesPos;
                List(175, 63, 81, 9, PrmListB10B, nullptr, 13, c.choice, &p, 0);
              }), "") << "choices";
    EXPECT_EQ(Against(shot, kLabel, [] { Label("G"); }), "") << "label";
    ExpectWheels(shot, {kStepsPlace, kBetweenPlace}, {c.wheel});
    ExpectStrip(shot, 25, c.sel);
  }
}

TEST_F(EditTest, GroupProgramRendersStepsDetourAndSpeed) {
  // Steps 5 to 8 hold codes that name no program. Their texts are not compared, but step 9 after
  // them must still come out as Pgm3.
  const uint8_t steps[10] = {0, 9, 10, 13, 14, 11, 15, 16, 255, 3};
  std::memcpy(DATA4.THRDL, steps, 10);
  // Speed 0 has its own text and any other value the second one, so 1 and 255 read alike.
  const struct {
    uint8_t speed;
    const char* text;
  } speeds[] = {{0, "nastavitelná"_k}, {1, "rychle"_k}, {255, "rychle"_k}};
  for (const auto& sp : speeds) {
    DATA4.SPEED_HRDL = sp.speed;
    Pass(ScrB10);
    const char* const named[] = {"Pgm0", "Pgm9", "TP", "AB", "----"};
    for (int k = 0; k < 5; ++k) EXPECT_STREQ(PrmV[k], named[k]) << "step " << k;
    EXPECT_STREQ(PrmV[9], "Pgm3");
    EXPECT_STREQ(PrmV[10], "12.345");
    EXPECT_STREQ(PrmV[11], sp.text);
  }
}

}  // namespace
