// The touch-cycle screens: setting ScrB3 (plunge) and ScrB4 (longitudinal),
// cycle ScrD3 and ScrD4.
#include "program_probe.h"

namespace {
using namespace probe;

// The FV list: one row, never selected.
const ListPlace kFv = {165, 15, 1, nullptr};
// The setting tables expect both with TCH_STAV 3 or 4 and 0 with every other value they try. In kD
// even TCH_STAV 3 expects 0.
constexpr int kWarn = 200, kLearning = 122;

// Captions read in pairs, one pair a key: "||Start|tch|||X/Z|" leaves the first key blank, puts
// Start over tch on the second, nothing on the third and X/Z alone on the fourth. A list is
// expected only with TCH_STAV 0, the other values take kNoList. While learning, the reset key
// follows the wheel: TLAC 0x18 gives kHwZ and RES over Z, 0x10 gives kHwX and RES over X. The same
// 0x10 with TCH_STAV 4 or 255 expects kNoWheel.
const Case kB3[] = {
    {"start", {{"TCH_STAV", "0"}}, "||Start|tch|||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {{0, "25.000"}}},
    {"wait", {{"TCH_STAV", "1"}}, "||Wait|tch|||X/Z|", kNoList, 0, kNoWheel, 0, 0, 0, {}},
    {"touching", {{"TCH_STAV", "2"}}, "||||||X/Z|", kNoList, 0, kNoWheel, 0, 0, 0, {}},
    {"learning, the wheel on Z resets Z", {{"TCH_STAV", "3"}, {"TLAC", "0x18"}},
     "||RES|Z|||X/Z|", kNoList, 0, kHwZ, 0, kWarn, kLearning, {}},
    {"learning, the wheel on X at 10x", {{"TCH_STAV", "3"}, {"TLAC", "0x10"}},
     "||RES|X|||X/Z|", kNoList, 0, kHwX, 1, kWarn, kLearning, {}},
    {"learning, no mark", {{"TCH_STAV", "3"}, {"TLAC", "0x20"}},
     "||RES|X|||X/Z|", kNoList, 0, kHwX, 0, kWarn, kLearning, {}},
    {"end", {{"TCH_STAV", "4"}, {"TLAC", "0x10"}},
     "||End|tch|||X/Z|", kNoList, 0, kNoWheel, 0, kWarn, kLearning, {}},
    {"beyond the states", {{"TCH_STAV", "5"}}, "||||||X/Z|", kNoList, 0, kNoWheel, 0, 0, 0, {}},
    {"far beyond", {{"TCH_STAV", "255"}, {"TLAC", "0x10"}},
     "||||||X/Z|", kNoList, 0, kNoWheel, 0, 0, 0, {}},
    {"the wheel on Z at 20x", {{"TCH_STAV", "0"}, {"TLAC", "0x29"}},
     "||Start|tch|||X/Z|", -1, 0, kHwZ, 2, 0, 0, {}},
    {"an error covers the learning warning", {{"TCH_STAV", "3"}, {"ERROD", "22"}},
     "||RES|X|||X/Z|", kNoList, 0, kHwX, 0, kWarn, kLearning, {}},
};

TEST(TouchSetting, Plunge) {
  for (const Case& c : kB3) RunCase(c, ScrB3, kFv);
}

// Here the reset key ignores the wheel: TLAC 0x08 expects kHwZ yet RES over X, and 0x10, which
// gives kHwX in kB3, expects kNoWheel.
const Case kB4[] = {
    {"start", {{"TCH_STAV", "0"}}, "||Start|tch|||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {{0, "25.000"}}},
    {"learning with the wheel on Z still resets X", {{"TCH_STAV", "3"}, {"TLAC", "0x08"}},
     "||RES|X|||X/Z|", kNoList, 0, kHwZ, 0, kWarn, kLearning, {}},
    {"learning, no wheel on X", {{"TCH_STAV", "3"}, {"TLAC", "0x10"}},
     "||RES|X|||X/Z|", kNoList, 0, kNoWheel, 0, kWarn, kLearning, {}},
    {"end", {{"TCH_STAV", "4"}}, "||End|tch|||X/Z|", kNoList, 0, kNoWheel, 0, kWarn, kLearning, {}},
    {"wait", {{"TCH_STAV", "1"}}, "||Wait|tch|||X/Z|", kNoList, 0, kNoWheel, 0, 0, 0, {}},
};

TEST(TouchSetting, Longitudinal) {
  for (const Case& c : kB4) RunCase(c, ScrB4, kFv);
}

// SET over ADJ needs AUT_STAV 0 and TLAC 0x80 together; the next two rows each change one of them
// and expect GOTO over WSP.
const Case kD[] = {
    {"adjust before the cycle", {{"AUT_STAV", "0"}, {"TLAC", "0x80"}},
     "SET|ADJ|||||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {{0, "25.000"}}},
    {"GO-TO in the cycle", {{"AUT_STAV", "1"}, {"TLAC", "0x80"}},
     "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {}},
    {"GO-TO without the offset", {{"AUT_STAV", "0"}}, "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 0, 0,
     {}},
    {"the list whatever the touch state", {{"TCH_STAV", "3"}, {"TLAC", "0x10"}},
     "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {}},
    {"the wheel on Z at 20x", {{"TLAC", "0x28"}}, "GOTO|WSP|||||X/Z|", -1, 0, kHwZ, 2, 0, 0, {}},
    {"the dwell key", {{"ZPUVR", "1"}, {"UVRATE", "0x10"}},
     "GOTO|WSP|||SET|T|X/Z|", -1, 0, kNoWheel, 0, 0, 0, {}},
    {"an error", {{"ERROD", "50"}}, "GOTO|WSP|||||X/Z|", -1, 0, kNoWheel, 0, 0, 0, {}},
};

TEST(TouchCycle, Both) {
  // One table holds for both screens, so a change to only one of them fails here.
  for (void (*screen)() : {ScrD3, ScrD4})
    for (const Case& c : kD) RunCase(c, screen, kFv);
}
}  // namespace
