// Every mode byte reaches the screen of its mode; and every value of the status
// bytes these screens read draws a complete, repeatable picture (the suite
// also runs under the address and undefined-behaviour sanitizers, which catch
// any read beyond a table).
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "screens/modes_probe.h"

namespace {
using namespace modes;
using ScreenFn = void (*)();

struct Mode {
  uint8_t rezim;
  ScreenFn screen;
  const char* name;
};
const Mode kModes[] = {
    {0, ScrA1, "ScrA1"},     {1, ScrE1, "ScrE1"},     {2, ScrD3, "ScrD3"},   {3, ScrC, "ScrC"},
    {4, ScrB3, "ScrB3"},     {5, ScrJ3, "ScrJ3"},     {6, ScrD7, "ScrD7"},   {8, ScrJ1, "ScrJ1"},
    {9, ScrD4, "ScrD4"},     {10, ScrB4, "ScrB4"},    {11, ScrJ4, "ScrJ4"},  {12, ScrJ2, "ScrJ2"},
    {14, ScrB10, "ScrB10"},  {16, ScrD10, "ScrD10"},  {21, ScrD6, "ScrD6"},  {22, ScrJ6, "ScrJ6"},
    {26, ScrB1, "ScrB1"},    {27, ScrD1, "ScrD1"},    {28, ScrB6, "ScrB6"},  {29, ScrJ5, "ScrJ5"},
    {31, ScrB7, "ScrB7"},    {32, ScrD2, "ScrD2"},    {33, ScrB2, "ScrB2"},  {34, Wx, "Wx 34"},
    {35, Wx, "Wx 35"},       {38, ScrB11, "ScrB11"},  {255, ScrJ7, "ScrJ7"}, {7, ScrX, "ScrX"},
};

const Mode& ExpectedMode(uint8_t rezim) {
  for (const Mode& m : kModes)
    if (m.rezim == rezim && m.screen != ScrX) return m;
  return kModes[std::size(kModes) - 1];
}

// Records under which no two screens look alike: a program selected, a
// parameter being changed, the wheel-change question pending.
void DistinctRecords() {
  ResetRecords();
  InitScr();
  char err[128];
  const char* const settings[][2] = {
      {"PROGRAM", "3"},      {"PARAMETR", "3"},   {"TLAC", "0x11"},  {"TYP_PGM", "9"},
      {"ERROD", "115"},      {"VAR", "1.234"},    {"XOSA", "12.5"},  {"ZOSA", "-3.25"},
      {"LKON", "100.000"},   {"PKON", "0.000"},   {"ZOSX", "50.000"}, {"LUSTUL", "10.000"},
      {"PUSTUL", "90.000"},  {"FV", "25.000"},    {"F1", "300"},     {"T1", "3"},
      {"LCD1", "M74 READY"},
  };
  for (const auto& kv : settings) ASSERT_TRUE(SetMember(kv[0], kv[1], err, sizeof err)) << err;
}

Snapshot Direct(const Mode& m) {
  DATA3.REZIM = m.rezim;
  for (const char*& b : Btns) b = nullptr;
  m.screen();
  return Snapshot::Take();
}

TEST(ModeWalkTest, TheScreensDifferUnderTheTestRecords) {
  DistinctRecords();
  std::vector<Snapshot> pics;
  for (const Mode& m : kModes) pics.push_back(Direct(m));
  for (size_t i = 0; i < pics.size(); ++i)
    for (size_t j = i + 1; j < pics.size(); ++j)
      EXPECT_FALSE(pics[i] == pics[j]) << kModes[i].name << " looks like " << kModes[j].name;
}

TEST(ModeWalkTest, EveryModeByteReachesItsScreen) {
  DistinctRecords();
  for (int r = 0; r < 256; ++r) {
    const Mode& want = ExpectedMode(static_cast<uint8_t>(r));
    SCOPED_TRACE("REZIM " + std::to_string(r) + ", expected " + want.name);
    DATA3.REZIM = static_cast<uint8_t>(r);
    for (const char*& b : Btns) b = nullptr;
    want.screen();
    Snapshot direct = Snapshot::Take();
    ClrScr(0);
    Screen();
    EXPECT_TRUE(Snapshot::Take() == direct);
  }
}

// The others at a few values: all quiet; access granted with everything being
// changed, in the spark-out, dwell times on.
struct Base {
  const char* name;
  uint8_t program, parametr, aut, tch, tlac, typ, errod, bity, thrdl, uvrate;
};
constexpr Base kQuiet = {"quiet", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Base kBusy = {"busy", 32, 1, 4, 3, 0xFF, 36, 0, 2, 13, 0xFF};

void Apply(const Base& b) {
  DATA3.PROGRAM = b.program, DATA3.PARAMETR = b.parametr, DATA3.AUT_STAV = b.aut;
  DATA3.TCH_STAV = b.tch, DATA3.TLAC = b.tlac, DATA3.TYP_PGM = b.typ;
  DATA3.ERROD = b.errod, DATA3.BITY = b.bity, DATA3.UVRATE = b.uvrate;
  std::memset(DATA4.THRDL, b.thrdl, sizeof DATA4.THRDL);
  DATA6.ZPUVR = b.uvrate ? 1 : 0;
}

// A byte swept over 0..255 with the others at `base`.
struct Sweep {
  const char* name;
  uint8_t* at;
  Base base;
};

// Each status byte over both bases; each step of the group program while it
// is the step being changed, so that its code is also looked up as a choice.
std::vector<Sweep> Sweeps() {
  const struct {
    const char* name;
    uint8_t* at;
  } status[] = {
      {"PROGRAM", &DATA3.PROGRAM}, {"PARAMETR", &DATA3.PARAMETR}, {"AUT_STAV", &DATA3.AUT_STAV},
      {"TCH_STAV", &DATA3.TCH_STAV}, {"TLAC", &DATA3.TLAC},       {"TYP_PGM", &DATA3.TYP_PGM},
      {"ERROD", &DATA3.ERROD},     {"BITY", &DATA3.BITY},
  };
  std::vector<Sweep> out;
  for (const auto& b : status) {
    out.push_back({b.name, b.at, kQuiet});
    out.push_back({b.name, b.at, kBusy});
  }
  static const char* const kThrdl[10] = {"THRDL[0]", "THRDL[1]", "THRDL[2]", "THRDL[3]", "THRDL[4]",
                                         "THRDL[5]", "THRDL[6]", "THRDL[7]", "THRDL[8]", "THRDL[9]"};
  for (uint8_t k = 0; k < 10; ++k) {
    Base step = kBusy;
    step.parametr = k;
    step.tlac = 0x11;
    out.push_back({kThrdl[k], &DATA4.THRDL[k], step});
  }
  return out;
}

struct Target {
  const char* name;
  ScreenFn screen;
};
const Target kTargets[] = {
    {"ScrC", ScrC},     {"ScrB6", ScrB6},   {"ScrB7", ScrB7}, {"ScrB10", ScrB10}, {"ScrB11", ScrB11},
    {"ScrA1", ScrA1},   {"ScrE1", ScrE1},   {"ScrD6", ScrD6}, {"ScrD7", ScrD7},   {"ScrD10", ScrD10},
    {"ScrJ1", ScrJ1},   {"ScrJ2", ScrJ2},   {"ScrJ3", ScrJ3}, {"ScrJ4", ScrJ4},   {"ScrJ5", ScrJ5},
    {"ScrJ6", ScrJ6},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class ByteSweepTest : public ::testing::TestWithParam<Target> {};

constexpr size_t kPictureBytes = kPicH * kRowCells * sizeof(uint32_t);
uint32_t first[kPicH * kRowCells];

void Draw(ScreenFn screen) {
  for (const char*& b : Btns) b = nullptr;
  screen();
}

// Every value draws without reading beyond a table (the sanitizers watch);
// over the quiet base each picture is also drawn twice and must come out the
// same: nothing it shows comes from anywhere but the records.
TEST_P(ByteSweepTest, EveryValueDrawsARepeatablePicture) {
  const Target& target = GetParam();
  ResetRecords();
  InitScr();
  for (const Sweep& sw : Sweeps()) {
    const bool twice = std::strcmp(sw.base.name, kQuiet.name) == 0;
    for (int v = 0; v < 256; ++v) {
      Apply(sw.base);
      *sw.at = static_cast<uint8_t>(v);
      Draw(target.screen);
      if (!twice) continue;
      std::memcpy(first, VMEM + kPictureBase, kPictureBytes);
      Draw(target.screen);
      if (std::memcmp(first, VMEM + kPictureBase, kPictureBytes) != 0) {
        ADD_FAILURE() << sw.name << " = " << v << " over " << sw.base.name;
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ByteSweepTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& i) { return i.param.name; });

}  // namespace
