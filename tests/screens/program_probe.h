// Reading the program screens back: the captions, the list's selection bar,
// the hand-wheel symbol and the message strip, from Btns and the picture.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "screens/programs.h"
#include "screens/screen.h"
#include "support/picture.h"
#include "ui/grutil.h"
#include "ui/msg.h"

namespace probe {

// Sets record members from their written form.
struct Setting {
  const char* name;
  const char* value;
};
constexpr int kMaxSettings = 7;
inline void Apply(const Setting* set, int n = kMaxSettings) {
  char err[128];
  for (int i = 0; i < n && set[i].name; ++i)
    ASSERT_TRUE(SetMember(set[i].name, set[i].value, err, sizeof err)) << err;
}

// The screens' start: records of a plausible program, lists at the top, no captions.
inline void Start() {
  ResetRecords();
  static const Setting kProgram[] = {
      {"FV", "25.000"},  {"X0", "0.500"}, {"X1", "0.200"}, {"X2", "0.050"},
      {"F1", "300"},     {"F2", "120"},   {"F3", "40"},    {"F4", "15"},
      {"T1", "3"},       {"T2", "4"},     {"T3", "5"},     {"ORZ1", "90"},
      {"ORZ2", "80"},    {"ORZ3", "70"},  {"OOT2", "50"},  {"UVR", "1"},
      {"DATA1.LUNP2", "0.001"},
      {"LKON", "100.000"}, {"PKON", "0.000"}, {"ZOSX", "50.000"},
      {"LUSTUL", "10.000"}, {"PUSTUL", "90.000"},
  };
  Apply(kProgram, static_cast<int>(std::size(kProgram)));
  B1Pos = D1Pos = B2Pos = D2Pos = B5Pos = 0;
  for (auto& b : Btns) b = nullptr;
}

// Expected captions written "F1 upper|F1 lower|F2 upper|...|F4 lower"; an
// empty field is no caption, "GOTO" the GO-TO caption.
inline std::array<const char*, kBtns> Captions(const char* written, std::vector<std::string>* store) {
  store->clear();
  std::string all(written);
  size_t at = 0;
  for (int k = 0; k < kBtns; ++k) {
    size_t bar = all.find('|', at);
    store->push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    at = bar == std::string::npos ? all.size() : bar + 1;
  }
  std::array<const char*, kBtns> out{};
  for (int k = 0; k < kBtns; ++k)
    out[k] = (*store)[k].empty() ? nullptr : (*store)[k] == "GOTO" ? GoTo : (*store)[k].c_str();
  return out;
}

// The captions the screen left in Btns. A caption that refers to s was
// composed for the keys and s has been reused since: its text is checked on
// the picture.
inline void ExpectBtns(const std::array<const char*, kBtns>& want) {
  for (int k = 0; k < kBtns; ++k) {
    SCOPED_TRACE("caption " + std::to_string(k));
    if (!want[k]) {
      EXPECT_EQ(Btns[k], nullptr);
    } else if (!Btns[k]) {
      ADD_FAILURE() << "no caption, expected " << want[k];
    } else if (Btns[k] != s) {
      EXPECT_STREQ(Btns[k], want[k]);
    }
  }
}

constexpr int kNoWheel = -1;

// The hand-wheel symbol at HWPos[place] (a 16 x 22 area that the screens
// leave to the symbol): kNoWheel when the area is plain background, else the
// mark HandWheel draws to match (0 none, 1..3), 9 for no match. Draws into
// the picture.
inline int WheelMode(const Snapshot& pic, int place) {
  int x = HWPos[place].x, y = HWPos[place].y;
  auto same = [&](const Snapshot& ref) { return FirstDiff(pic, ref, {x, y, x + 15, y + 21}).empty(); };
  FillWin(static_cast<uint16_t>(x), static_cast<uint8_t>(y), static_cast<uint16_t>(x + 15),
          static_cast<uint8_t>(y + 21), 14);
  if (same(Snapshot::Take())) return kNoWheel;
  for (int mode = 0; mode <= 3; ++mode) {
    FillWin(static_cast<uint16_t>(x), static_cast<uint8_t>(y), static_cast<uint16_t>(x + 15),
            static_cast<uint8_t>(y + 21), 14);
    HandWheel(static_cast<uint16_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(mode));
    if (same(Snapshot::Take())) return mode;
  }
  return 9;
}

// The places the program screens use.
constexpr int kPlaces[] = {kHwX, kHwZ, kHwOffset, kHwList};

inline void ExpectWheel(const Snapshot& pic, int place, int mode) {
  for (int p : kPlaces) {
    SCOPED_TRACE("hand-wheel place " + std::to_string(p));
    EXPECT_EQ(WheelMode(pic, p), p == place ? mode : kNoWheel);
  }
}

// A parameter list on the picture: its place, visible rows and scroll memory.
struct ListPlace {
  uint16_t x;
  uint8_t y;
  uint8_t visible;
  const uint8_t* pos;   // nullptr: no scrolling
};

// The list row under the selection bar (-1 none) and the bar's colour;
// kNoList: the screen shows no list there.
constexpr int kNoList = -2;
inline void ExpectSelection(const Snapshot& pic, const ListPlace& l, int sel, uint8_t colour) {
  if (sel == kNoList) {
    EXPECT_EQ(pic.at(l.x + 3, l.y + 3), 14) << "a list is shown";
    return;
  }
  int first = l.pos ? *l.pos : 0;
  int found = -1;
  for (int i = 0; i < l.visible; ++i) {
    uint8_t c = pic.at(l.x + 3, l.y + 13 * i + 3);
    if (c == 15) continue;
    EXPECT_EQ(found, -1) << "a second bar at visible row " << i;
    found = first + i;
    EXPECT_EQ(c, colour) << "bar colour";
  }
  EXPECT_EQ(found, sel);
}

// The strip as Msg(mode, msg) draws it over the screen background; mode -1:
// no strip at all. Also the keys as Buttons draws `caps`. Compares both with
// `pic`, then leaves the reference in the picture.
constexpr int kNoStrip = -1;
inline void ExpectKeysAndStrip(const Snapshot& pic, const std::array<const char*, kBtns>& caps,
                               int mode, int msg) {
  ScrBkgr();
  Buttons(caps.data());
  if (mode != kNoStrip) Msg(static_cast<uint8_t>(mode), static_cast<uint8_t>(msg));
  Snapshot ref = Snapshot::Take();
  EXPECT_EQ(FirstDiff(pic, ref, {265, 1, 318, 238}), "") << "keys";
  EXPECT_EQ(FirstDiff(pic, ref, {8, 203, 263, 231}), "") << "message strip";
}

// One pass of a screen and what it must show.
struct Slot {
  int slot;
  const char* text;
};
constexpr int kAnyPos = -1;
struct Case {
  const char* what;
  Setting set[kMaxSettings];
  const char* caps;     // see Captions
  int sel;              // list row under the bar, -1 none, kNoList
  uint8_t bar;          // the bar's colour
  int wheel, mode;      // hand-wheel place and mark; kNoWheel
  int msgMode, msg;     // the strip, as Msg(msgMode, msg) draws it; kNoStrip
  Slot slots[3];        // value texts in PrmV
  int pos = kAnyPos;    // the list's first visible row after the pass
};

inline void RunCase(const Case& c, void (*screen)(), const ListPlace& list) {
  SCOPED_TRACE(c.what);
  Start();
  Apply(c.set);
  bflag = 0;
  screen();
  Snapshot pic = Snapshot::Take();
  std::vector<std::string> store;
  auto caps = Captions(c.caps, &store);
  ExpectBtns(caps);
  ExpectSelection(pic, list, c.sel, c.bar);
  if (c.pos != kAnyPos && list.pos) {
    EXPECT_EQ(*list.pos, c.pos) << "scroll position";
  }
  ExpectWheel(pic, c.wheel, c.mode);
  for (const Slot& v : c.slots) {
    if (v.text) {
      EXPECT_STREQ(PrmV[v.slot], v.text) << "value slot " << v.slot;
    }
  }
  ExpectKeysAndStrip(pic, caps, c.msgMode, c.msg);
}

// The running dwell value TCH_STAV goes into the record byte of the cycle's
// spark-out phase and nowhere else: T1, T2, T3 after a pass in state `aut`,
// from 3, 4, 5 and a running value of 42.
struct DwellCopy {
  const char* aut;
  uint8_t t1, t2, t3;
};
template <size_t N>
void ExpectDwellCopies(void (*screen)(), const DwellCopy (&cases)[N]) {
  for (const DwellCopy& c : cases) {
    SCOPED_TRACE(std::string("AUT_STAV ") + c.aut);
    Start();
    const Setting set[] = {{"AUT_STAV", c.aut}, {"TCH_STAV", "42"}};
    Apply(set, 2);
    screen();
    EXPECT_EQ(DATA1.T1, c.t1);
    EXPECT_EQ(DATA1.T2, c.t2);
    EXPECT_EQ(DATA1.T3, c.t3);
  }
}

// The bar-graph mode of a cycle state, seen in the blink phase off: the
// marker's colour (14 while it blinks, 11 otherwise) and the right dwell
// window, shown with its time 0 in mode 2 while TLAC bit 0 is set (15 its
// field, 14 the background).
struct BarMode {
  const char* aut;
  uint8_t marker, dwell;
};
template <size_t N>
void ExpectBarModes(void (*screen)(), const BarMode (&cases)[N]) {
  for (const BarMode& c : cases) {
    SCOPED_TRACE(std::string("AUT_STAV ") + c.aut);
    Start();
    const Setting set[] = {{"AUT_STAV", c.aut}, {"TLAC", "0x01"}, {"ZPUVR", "1"}, {"UVRATE", "0x80"}};
    Apply(set, 4);
    bflag = 0;
    screen();
    Snapshot pic = Snapshot::Take();
    EXPECT_EQ(pic.at(134, 189), c.marker) << "marker";
    EXPECT_EQ(pic.at(250, 183), c.dwell) << "dwell window";
  }
}

}  // namespace probe
