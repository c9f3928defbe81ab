// The position program: Wx, the setting screen ScrB5 and the cycle screen ScrD5.
#include <cstring>

#include "program_probe.h"

namespace {
using namespace probe;

// This list sits 5 pixels lower than those of the plunge screens and shows 12 rows, so the last
// row, 19, needs a first visible row of 19 - 12 + 1 = 8.
const ListPlace kListB5 = {165, 15, 12, &B5Pos};
constexpr int kHelp = 35;

// The mode is set here, after RunCase has reset the records and applied the settings, and going
// through Wx tests its choice of screen as well.
void B5ThroughWx() {
  DATA3.REZIM = 35;
  Wx();
}

// PARAMETR 1 and 2 select rows 0 and 1. From 3 on its value no longer matters, and the row is
// TCH_STAV + 1: 8 gives X8 in row 9, and 18 gives X18 in row 19. The table index is 2 + TCH_STAV
// and must not be cut to a byte: 2 + 255 = 257 would wrap to 1 and select FV. Rows from 10 on have
// no help, hence 255 with a valid selection.
const Case kB5[] = {
    {"FV, 100x mark", {{"PARAMETR", "1"}, {"TLAC", "0x10"}},
     "||RES|FV|SET|FV|X/Z|", 0, 3, kHwList, 3, kHelp, 0, {{0, "25.000"}}},
    {"no parameter", {{"PARAMETR", "0"}, {"TLAC", "0x10"}},
     "", -1, 0, kHwList, 0, kHelp, 255, {}},
    {"in the cycle: no keys, the selection stays", {{"PARAMETR", "1"}, {"AUT_STAV", "2"}},
     "", 0, 3, kHwList, 0, kHelp, 0, {}},
    {"X0", {{"PARAMETR", "2"}, {"TLAC", "0x10"}},
     "||RES|X0|SET|X0|X/Z|", 1, 3, kHwList, 1, kHelp, 1, {{1, "0.500"}}},
    {"from 3 on the touch state counts: X0", {{"PARAMETR", "3"}, {"TCH_STAV", "0"}},
     "||RES|X0|SET|X0|X/Z|", 1, 3, kHwList, 0, kHelp, 1, {}},
    {"X1, 10x mark", {{"PARAMETR", "3"}, {"TCH_STAV", "1"}, {"TLAC", "0x10"}},
     "||RES|X1|SET|X1|X/Z|", 2, 3, kHwList, 1, kHelp, 2, {}},
    {"X8, the last help", {{"PARAMETR", "200"}, {"TCH_STAV", "8"}},
     "||RES|X8|SET|X8|X/Z|", 9, 3, kHwList, 0, kHelp, 9, {}},
    {"X9 has no help", {{"PARAMETR", "5"}, {"TCH_STAV", "9"}},
     "||RES|X9|SET|X9|X/Z|", 10, 3, kHwList, 0, kHelp, 255, {}},
    {"X18 scrolls to the end", {{"PARAMETR", "3"}, {"TCH_STAV", "18"}, {"TLAC", "0x11"}},
     "||RES|X18|SET|X18|X/Z|", 19, 13, kHwList, 1, kHelp, 255, {}, 8},
    {"beyond the table", {{"PARAMETR", "3"}, {"TCH_STAV", "19"}, {"TLAC", "0x10"}},
     "", -1, 0, kHwList, 0, kHelp, 255, {}},
    {"far beyond the table", {{"PARAMETR", "255"}, {"TCH_STAV", "253"}},
     "", -1, 0, kHwList, 0, kHelp, 255, {}},
    {"2 + 254 is past the table, not row 0", {{"PARAMETR", "3"}, {"TCH_STAV", "254"}},
     "", -1, 0, kHwList, 0, kHelp, 255, {}},
    {"2 + 255 is past the table, not FV", {{"PARAMETR", "3"}, {"TCH_STAV", "255"}, {"TLAC", "0x11"}},
     "", -1, 0, kHwList, 0, kHelp, 255, {}},
    {"the wheel stays at the list with bit 3", {{"PARAMETR", "1"}, {"TLAC", "0x38"}},
     "||RES|FV|SET|FV|X/Z|", 0, 3, kHwList, 3, kHelp, 0, {}},
    {"an error covers the help", {{"PARAMETR", "2"}, {"ERROD", "1"}},
     "||RES|X0|SET|X0|X/Z|", 1, 3, kHwList, 0, kHelp, 1, {}},
};

TEST(PositionSetting, Cases) {
  for (const Case& c : kB5) RunCase(c, B5ThroughWx, kListB5);
}

// The positions have no values: whatever another screen left in the shared
// value slots, the list shows only their names.
TEST(PositionSetting, PositionsShowNoValue) {
  // With 0 the list stands at its top and with 18 at its end, so the two passes together show rows
  // 0 to 11 and 8 to 19, which is the whole list.
  for (const char* tch : {"0", "18"}) {
    SCOPED_TRACE(tch);
    const Setting set[] = {{"PARAMETR", "3"}, {"TCH_STAV", tch}};
    Snapshot shown[2];
    for (int k = 0; k < 2; ++k) {
      Start();
      Apply(set, 2);
      // The slots are filled after Start and just before the screen draws, so that only what ScrB5
      // renders itself replaces the filling. The text is the longest that a signed three-byte
      // value in thousandths needs: -8388608 gives -8388.608.
      for (auto& slot : PrmV) std::strcpy(slot, k ? "" : "-8388.608");
      ScrB5();
      shown[k] = Snapshot::Take();
    }
    EXPECT_EQ(FirstDiff(shown[0], shown[1]), "");
    // X0 is still rendered into its slot from the record, so the equal pictures don't come from a
    // screen that skips its values.
    EXPECT_STREQ(PrmV[1], "0.500");
  }
}

// kNoList makes the list's first bar position a check for plain background, colour 14.
const Case kD5[] = {
    {"only F4", {{"PARAMETR", "1"}, {"TLAC", "0x10"}},
     "||||||X/Z|", kNoList, 0, kNoWheel, 0, kNoStrip, 0, {}},
    {"no strip, whatever the error", {{"ERROD", "5"}, {"TLAC", "0x08"}},
     "||||||X/Z|", kNoList, 0, kNoWheel, 0, kNoStrip, 0, {}},
};

TEST(PositionCycle, Cases) {
  for (const Case& c : kD5)
    RunCase(c, [] { DATA3.REZIM = 34; Wx(); }, kListB5);
}

// Wx starts with no captions, and draws nothing for another mode.
TEST(PositionWx, OtherModes) {
  Start();
  ScrBkgr();
  Snapshot before = Snapshot::Take();
  // 33 and 36 are the neighbours of the two modes Wx serves, and 0 and 255 are the ends of the
  // byte.
  for (int rezim : {0, 33, 36, 255}) {
    // Every caption is made non-null first, so the nulls found afterwards must come from Wx.
    for (auto& b : Btns) b = "junk";
    DATA3.REZIM = static_cast<uint8_t>(rezim);
    Wx();
    for (const char* b : Btns) EXPECT_EQ(b, nullptr) << rezim;
    EXPECT_EQ(FirstDiff(Snapshot::Take(), before), "") << rezim;
  }
  for (auto& b : Btns) b = "junk";
  DATA3.REZIM = 34;
  Wx();
  // The expected captions point into these strings, so the vector has to live until ExpectBtns has
  // compared them.
  std::vector<std::string> store;
  ExpectBtns(Captions("||||||X/Z|", &store));
}
}  // namespace
