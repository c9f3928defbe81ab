// The longitudinal program's setting screen ScrB2 and cycle screen ScrD2.
#include "program_probe.h"

namespace {
using namespace probe;

// Twelve rows are in view, and the scroll places expected in kB2 follow from that: row 12 needs 12
// - 11 = 1 as the first row in view, and row 16 needs 5.
const ListPlace kListB2 = {165, 15, 12, &B2Pos};
const ListPlace kListD2 = {165, 15, 12, &D2Pos};

// PARAMETR is a one-based table position, not the list row: 6 selects row 4, 16 row 12, and 21 row
// 0 again. Positions without a row, such as 13, 22 and 200, expect row -1, help number 255 and no
// caption but X/Z. The caption string has eight fields split by bars, one for each key. TLAC bit 4
// gives wheel mark 3 for FV and 1 for RIN, FINC and ZOFF, but none for UVR, nor for PARAMETR 21,
// although that selects FV too.
const Case kB2[] = {
    {"FV, 100x mark", {{"PARAMETR", "1"}, {"TLAC", "0x10"}},
     "||||SET|FV|X/Z|", 0, 3, kHwList, 3, 17, 0, {{0, "25.000"}}},
    {"RIN is reset", {{"PARAMETR", "6"}, {"TLAC", "0x10"}},
     "||RES|RIN|SET|RIN|X/Z|", 4, 3, kHwList, 1, 17, 4, {{4, "300"}}},
    {"FINC has no F2", {{"PARAMETR", "9"}, {"TLAC", "0x10"}},
     "||||SET|FINC|X/Z|", 7, 3, kHwList, 1, 17, 7, {{7, "15"}}},
    {"DW2 is reset", {{"PARAMETR", "11"}}, "||RES|DW2|SET|DW2|X/Z|", 9, 3, kHwList, 0, 17, 9,
     {{9, "4"}}},
    {"UVR has no F2", {{"PARAMETR", "14"}, {"TLAC", "0x10"}},
     "||||SET|UVR|X/Z|", 11, 3, kHwList, 0, 17, 11, {{11, "1"}}},
    {"OZ1 goes to 100%, the list scrolls", {{"PARAMETR", "16"}},
     "||100%|OZ1|SET|OZ1|X/Z|", 12, 3, kHwList, 0, 17, 12, {{12, "90"}}, 1},
    {"ZOFF, a position in micrometres", {{"PARAMETR", "19"}, {"TLAC", "0x10"}},
     "||RES|ZOFF|SET|ZOFF|X/Z|", 15, 3, kHwList, 1, 17, 15, {{15, "0.001"}}, 4},
    {"OZ4 goes to 50%, the last row in view", {{"PARAMETR", "20"}},
     "||50%|OZ4|SET|OZ4|X/Z|", 16, 3, kHwList, 0, 17, 16, {{16, "50"}}, 5},
    {"row 21 selects FV", {{"PARAMETR", "21"}, {"TLAC", "0x10"}},
     "||||SET|FV|X/Z|", 0, 3, kHwList, 0, 17, 0, {{0, "25.000"}}},
    {"setting colours", {{"PARAMETR", "2"}, {"TLAC", "0x01"}},
     "||||SET|X0|X/Z|", 1, 13, kHwList, 0, 17, 1, {}},
    {"the wheel on Z takes the setting colours away", {{"PARAMETR", "2"}, {"TLAC", "0x09"}},
     "||||SET|X0|X/Z|", 1, 3, kHwZ, 0, 17, 1, {}},
    {"the wheel on Z at 20x", {{"PARAMETR", "2"}, {"TLAC", "0x39"}},
     "||||SET|X0|X/Z|", 1, 3, kHwZ, 2, 17, 1, {}},
    {"bit 5 alone marks nothing", {{"PARAMETR", "2"}, {"TLAC", "0x20"}},
     "||||SET|X0|X/Z|", 1, 3, kHwList, 0, 17, 1, {}},
    {"an empty row", {{"PARAMETR", "13"}, {"TLAC", "0x10"}},
     "||||||X/Z|", -1, 0, kHwList, 0, 17, 255, {}},
    {"beyond the table", {{"PARAMETR", "22"}, {"TLAC", "0x11"}},
     "||||||X/Z|", -1, 0, kHwList, 0, 17, 255, {}},
    {"far beyond the table", {{"PARAMETR", "200"}}, "||||||X/Z|", -1, 0, kHwList, 0, 17, 255, {}},
    {"an error covers the help", {{"PARAMETR", "10"}, {"ERROD", "3"}},
     "||RES|DW1|SET|DW1|X/Z|", 8, 3, kHwList, 0, 17, 8, {}},
};

// TLAC bit 0 turns the expected colour 3 into 13, unless bit 3 has put the wheel on Z, as 0x09
// shows. Bit 5 gives mark 2 with the wheel on Z and nothing by itself.
TEST(LongitudinalSetting, Cases) {
  for (const Case& c : kB2) RunCase(c, ScrB2, kListB2);
}

// AUT_STAV chooses the row: 3, 4 and 7 give row 4, 20 and 21 row 5, 10 row 6 and 2 row 11, while
// 0, 1, 12 and 15 give none. States 6, 22 and 13 select rows 8, 9 and 10, and that row then shows
// TCH_STAV instead of its set value 3, 4 or 5.
const Case kD2[] = {
    {"GO-TO before the cycle", {{"AUT_STAV", "0"}, {"TLAC", "0x88"}},
     "GOTO|WSP|||||X/Z|", -1, 0, kHwZ, 0, 49, 0, {}},
    {"the offset may be set", {{"AUT_STAV", "0"}, {"TLAC", "0x80"}},
     "SET|OFFS|||||X/Z|", -1, 0, kHwOffset, 0, 49, 0, {}},
    {"bit 2 does not place the wheel", {{"AUT_STAV", "0"}, {"TLAC", "0x04"}},
     "SET|OFFS|||||X/Z|", -1, 0, kNoWheel, 0, 49, 0, {}},
    {"during the cycle", {{"AUT_STAV", "1"}, {"TLAC", "0x88"}},
     "SET|OFFS|||||X/Z|", -1, 0, kHwZ, 0, 49, 0, {}},
    {"axial grinding", {{"AUT_STAV", "2"}, {"TCH_STAV", "9"}},
     "SET|OFFS|||||X/Z|", 11, 13, kNoWheel, 0, 49, 0, {{11, "0.001"}, {12, "50"}}},
    {"roughing", {{"AUT_STAV", "3"}}, "SET|OFFS|||||X/Z|", 4, 13, kNoWheel, 0, 49, 0, {}},
    {"roughing 7", {{"AUT_STAV", "7"}}, "SET|OFFS|||||X/Z|", 4, 13, kNoWheel, 0, 49, 0, {}},
    {"spark-out strokes at X1", {{"AUT_STAV", "6"}, {"TCH_STAV", "2"}},
     "SET|OFFS|||||X/Z|", 8, 13, kNoWheel, 0, 49, 0, {{8, "2"}, {9, "4"}, {10, "5"}}},
    {"finishing", {{"AUT_STAV", "10"}}, "SET|OFFS|||||X/Z|", 6, 13, kNoWheel, 0, 49, 0, {}},
    {"spark-out strokes at zero", {{"AUT_STAV", "13"}, {"TCH_STAV", "8"}},
     "SET|OFFS|||||X/Z|", 10, 13, kNoWheel, 0, 49, 0, {{8, "3"}, {9, "4"}, {10, "8"}}},
    {"measuring", {{"AUT_STAV", "15"}}, "SET|OFFS|||||X/Z|", -1, 0, kNoWheel, 0, 49, 0, {}},
    {"grinding", {{"AUT_STAV", "21"}}, "SET|OFFS|||||X/Z|", 5, 13, kNoWheel, 0, 49, 0, {}},
    {"spark-out strokes at X2", {{"AUT_STAV", "22"}, {"TCH_STAV", "3"}},
     "SET|OFFS|||||X/Z|", 9, 13, kNoWheel, 0, 49, 0, {{8, "3"}, {9, "3"}, {10, "5"}}},
    {"a state without a row", {{"AUT_STAV", "12"}, {"TCH_STAV", "3"}},
     "SET|OFFS|||||X/Z|", -1, 0, kNoWheel, 0, 49, 0, {{8, "3"}, {9, "4"}, {10, "5"}}},
    {"the dwell key", {{"AUT_STAV", "20"}, {"ZPUVR", "1"}, {"UVRATE", "0x80"}},
     "SET|OFFS|||SET|T|X/Z|", 5, 13, kNoWheel, 0, 49, 0, {}},
    {"a warning", {{"AUT_STAV", "4"}, {"ERROD", "103"}},
     "SET|OFFS|||||X/Z|", 4, 13, kNoWheel, 0, 49, 0, {}},
};

// The GOTO and WSP captions need both state 0 and TLAC bit 3: state 1 with the same 0x88 keeps the
// wheel on Z but shows SET and OFFS. Bit 3 also wins over bit 7, which alone puts the wheel on the
// offset.
TEST(LongitudinalCycle, Cases) {
  for (const Case& c : kD2) RunCase(c, ScrD2, kListD2);
}

TEST(LongitudinalCycle, DwellCopies) {
  // Each entry gives AUT_STAV and the three dwell values expected afterwards. The 42 replaces only
  // the value of the running spark-out, and state 3, which is none, leaves 3, 4 and 5.
  const DwellCopy kCopies[] = {{"6", 42, 4, 5}, {"22", 3, 42, 5}, {"13", 3, 4, 42}, {"3", 3, 4, 5}};
  ExpectDwellCopies(ScrD2, kCopies);
}

// The marker blinks while the cycle measures (15).
TEST(LongitudinalCycle, BarGraphMode) {
  // State 99 expects the same pair as 13, so an unknown state must not be drawn like measuring.
  const BarMode kModes[] = {{"15", 14, 14}, {"13", 11, 15}, {"99", 11, 15}};
  ExpectBarModes(ScrD2, kModes);
}
}  // namespace
