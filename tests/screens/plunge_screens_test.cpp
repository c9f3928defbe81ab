// The plunge program's setting screen ScrB1 and cycle screen ScrD1.
#include "program_probe.h"

namespace {
using namespace probe;

// Thirteen rows fit, so rows 0 to 12 show without scrolling. ExpectSelection reads the bar at x
// 168 and y 13, 26 and so on up to 169, and adds B1Pos to the visible row to get the list row.
const ListPlace kListB1 = {165, 10, 13, &B1Pos};
const ListPlace kListD1 = {165, 10, 13, &D1Pos};

// PARAMETR is not the list row, because the table behind it has empty rows: 4 selects X2 in row 3,
// but 6 selects F1 in row 4 and 22 selects ZOFF in row 13. Row 13 is one past the visible 0 to 12,
// so the first row shown becomes 1. The bar is 3, or 13 while TLAC bit 0 is set. Bit 4 brings up
// the parameter's own wheel mark, and bit 3 moves the wheel to Z. Help number 255 goes with no
// selection.
const Case kB1[] = {
    {"FV selected, the wheel's 100x mark", {{"PARAMETR", "1"}, {"TLAC", "0x10"}},
     "||||SET|FV|X/Z|", 0, 3, kHwList, 3, 16, 0, {{0, "25.000"}, {1, "0.500"}}},
    {"F1 is reset, 10x mark", {{"PARAMETR", "6"}, {"TLAC", "0x10"}},
     "||RES|F1|SET|F1|X/Z|", 4, 3, kHwList, 1, 16, 4, {{4, "300"}}},
    {"T3 is reset, no mark on a dwell", {{"PARAMETR", "12"}, {"TLAC", "0x10"}},
     "||RES|T3|SET|T3|X/Z|", 9, 3, kHwList, 0, 16, 9, {{9, "5"}}},
    {"Oz2 goes to 100%", {{"PARAMETR", "17"}},
     "||100%|Oz2|SET|Oz2|X/Z|", 11, 3, kHwList, 0, 16, 11, {{11, "80"}}, 0},
    {"ZOFF scrolls the list", {{"PARAMETR", "22"}},
     "||RES|ZOFF|SET|ZOFF|X/Z|", 13, 3, kHwList, 0, 16, 13, {{13, "1"}}, 1},
    {"X2 has no F2", {{"PARAMETR", "4"}, {"TLAC", "0x10"}},
     "||||SET|X2|X/Z|", 3, 3, kHwList, 1, 16, 3, {{3, "0.050"}}},
    {"setting colours", {{"PARAMETR", "3"}, {"TLAC", "0x01"}},
     "||||SET|X1|X/Z|", 2, 13, kHwList, 0, 16, 2, {{2, "0.200"}}},
    {"wheel on Z at 20x wins over bit 4", {{"PARAMETR", "1"}, {"TLAC", "0x38"}},
     "||||SET|FV|X/Z|", 0, 3, kHwZ, 2, 16, 0, {}},
    {"wheel on Z", {{"PARAMETR", "1"}, {"TLAC", "0x08"}},
     "||||SET|FV|X/Z|", 0, 3, kHwZ, 0, 16, 0, {}},
    {"an empty row selects nothing", {{"PARAMETR", "5"}, {"TLAC", "0x10"}},
     "||||||X/Z|", -1, 0, kHwList, 0, 16, 255, {{0, "25.000"}}},
    {"an empty row at the end", {{"PARAMETR", "21"}}, "||||||X/Z|", -1, 0, kHwList, 0, 16, 255, {}},
    {"beyond the table", {{"PARAMETR", "23"}, {"TLAC", "0x10"}},
     "||||||X/Z|", -1, 0, kHwList, 0, 16, 255, {{7, "3"}}},
    {"far beyond the table", {{"PARAMETR", "255"}, {"TLAC", "0x11"}},
     "||||||X/Z|", -1, 0, kHwList, 0, 16, 255, {}},
    {"an error covers the help", {{"PARAMETR", "7"}, {"ERROD", "5"}},
     "||RES|F2|SET|F2|X/Z|", 5, 3, kHwList, 0, 16, 5, {}},
    {"the data-change notice", {{"PARAMETR", "16"}, {"BITY", "1"}},
     "||100%|Oz1|SET|Oz1|X/Z|", 10, 3, kHwList, 0, 16, 10, {}},
};

TEST(PlungeSetting, Cases) {
  // RunCase starts each case from fresh records with B1Pos at 0, so the scroll position left by
  // ZOFF doesn't reach the next case.
  for (const Case& c : kB1) RunCase(c, ScrB1, kListB1);
}

// Here AUT_STAV picks the row, not PARAMETR: 2, 4 and 7 give the feeds in rows 4, 5 and 6, while
// 3, 6 and 8 give the dwells in rows 7, 8 and 9. TCH_STAV replaces only the dwell of the running
// phase: with 7 in state 3, slot 7 shows 7 and slots 8 and 9 keep 4 and 5, while in state 4 slot 7
// stays at 3. The offset wheel needs state 0, and TLAC bit 3 takes it to Z without changing the
// SET OFFS caption.
const Case kD1[] = {
    {"roughing", {{"AUT_STAV", "2"}}, "GOTO|WSP|||||X/Z|", 4, 13, kNoWheel, 0, 48, 0, {{4, "300"}}},
    {"spark-out at X1 shows the running value", {{"AUT_STAV", "3"}, {"TCH_STAV", "7"}},
     "GOTO|WSP|||||X/Z|", 7, 13, kNoWheel, 0, 48, 0, {{7, "7"}, {8, "4"}, {9, "5"}}},
    {"grinding", {{"AUT_STAV", "4"}, {"TCH_STAV", "7"}},
     "GOTO|WSP|||||X/Z|", 5, 13, kNoWheel, 0, 48, 0, {{7, "3"}, {8, "4"}, {9, "5"}}},
    {"spark-out at X2", {{"AUT_STAV", "6"}, {"TCH_STAV", "9"}},
     "GOTO|WSP|||||X/Z|", 8, 13, kNoWheel, 0, 48, 0, {{7, "3"}, {8, "9"}, {9, "5"}}},
    {"finishing", {{"AUT_STAV", "7"}}, "GOTO|WSP|||||X/Z|", 6, 13, kNoWheel, 0, 48, 0, {}},
    {"spark-out at zero", {{"AUT_STAV", "8"}, {"TCH_STAV", "255"}},
     "GOTO|WSP|||||X/Z|", 9, 13, kNoWheel, 0, 48, 0, {{7, "3"}, {8, "4"}, {9, "255"}}},
    {"axial shift scrolls", {{"AUT_STAV", "10"}}, "GOTO|WSP|||||X/Z|", 13, 13, kNoWheel, 0, 48, 0,
     {}, 1},
    {"axial shift, second state", {{"AUT_STAV", "20"}}, "GOTO|WSP|||||X/Z|", 13, 13, kNoWheel, 0,
     48, 0, {}},
    {"measuring FV", {{"AUT_STAV", "12"}}, "GOTO|WSP|||||X/Z|", 0, 13, kNoWheel, 0, 48, 0, {}},
    {"blinking phase", {{"AUT_STAV", "13"}}, "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 48, 0, {}},
    {"a state without a row", {{"AUT_STAV", "5"}, {"TCH_STAV", "7"}},
     "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 48, 0, {{7, "3"}, {8, "4"}, {9, "5"}}},
    {"the offset may be set", {{"AUT_STAV", "0"}, {"TLAC", "0x80"}},
     "SET|OFFS|||||X/Z|", -1, 0, kHwOffset, 0, 48, 0, {}},
    {"the wheel sets the offset", {{"AUT_STAV", "0"}, {"TLAC", "0x14"}},
     "GOTO|WSP|||||X/Z|", -1, 0, kHwOffset, 0, 48, 0, {}},
    {"offset only before the cycle", {{"AUT_STAV", "2"}, {"TLAC", "0x84"}},
     "GOTO|WSP|||||X/Z|", 4, 13, kNoWheel, 0, 48, 0, {}},
    {"wheel on Z wins", {{"AUT_STAV", "0"}, {"TLAC", "0xA8"}},
     "SET|OFFS|||||X/Z|", -1, 0, kHwZ, 2, 48, 0, {}},
    {"the dwell key", {{"AUT_STAV", "2"}, {"ZPUVR", "1"}, {"UVRATE", "0x10"}},
     "GOTO|WSP|||SET|T|X/Z|", 4, 13, kNoWheel, 0, 48, 0, {}},
    {"errors are shown, help is not", {{"AUT_STAV", "2"}, {"ERROD", "116"}},
     "GOTO|WSP|||||X/Z|", 4, 13, kNoWheel, 0, 48, 0, {}},
};

TEST(PlungeCycle, Cases) {
  for (const Case& c : kD1) RunCase(c, ScrD1, kListD1);
}

// The running value goes into the record of the phase, not the others.
TEST(PlungeCycle, DwellCopies) {
  // State 2 is the control: it is no spark-out phase, so T1, T2 and T3 must keep 3, 4 and 5
  // although 42 is running.
  const DwellCopy kCopies[] = {{"3", 42, 4, 5}, {"6", 3, 42, 5}, {"8", 3, 4, 42}, {"2", 3, 4, 5}};
  ExpectDwellCopies(ScrD1, kCopies);
}

// The marker blinks in the measuring states 13 and 14.
TEST(PlungeCycle, BarGraphMode) {
  // State 99 stands for values without a row of their own; it must look like the ordinary state 2,
  // with a steady marker and the dwell window shown. In 13 and 14 both sampled points show the
  // background colour 14.
  const BarMode kModes[] = {{"13", 14, 14}, {"14", 14, 14}, {"2", 11, 15}, {"99", 11, 15}};
  ExpectBarModes(ScrD1, kModes);
}
}  // namespace
