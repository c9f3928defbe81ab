// The axis windows, the Z bar graph, the dwell windows and the dwell caption.
#include <gtest/gtest.h>

#include <string>

#include "core/records.h"
#include "screens/picture.h"
#include "screens/screen.h"
#include "ui/grutil.h"

namespace {

// SetMember parses the value from text and writes its reason into err when it cannot. ASSERT_TRUE
// leaves only this function, so a bad name or value is recorded as a failure while the calling
// test runs on.
void Set(const char* name, const char* value) {
  char err[128];
  ASSERT_TRUE(SetMember(name, value, err, sizeof err)) << err;
}

// One record member by name, with its value as text in the units the operator sees: "1.000" is
// stored as 1000.
struct Setting {
  const char* name;
  const char* value;
};

// Up to six settings; the unused ones stay empty.
using Settings = Setting[6];
// Applies the settings in order. An unused entry has a null name and is skipped, so a case may
// give fewer than six.
void Apply(const Settings& settings) {
  for (const Setting& st : settings)
    if (st.name) Set(st.name, st.value);
}

// The records and the blink phase bflag are globals shared by all tests here, so each test starts
// from reset records and the dark phase.
class DisplaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    bflag = 0;
  }
};

TEST_F(DisplaysTest, XIsHeldWhileHydrBit0IsSet) {
  const struct {
    uint8_t hydr;
    const char* xosa;
    int32_t shown;
  } steps[] = {
      {0, "1.000", 1000}, {1, "2.000", 1000}, {3, "-3.000", 1000}, {2, "4.000", 4000}, {0, "-0.001", -1},
  };
  for (const auto& st : steps) {
    DATA3.HYDR = st.hydr;
    Set("XOSA", st.xosa);
    DispXAZ(0);
    // The cast to int matters: a uint8_t sent to a stream is printed as a character, not as a
    // number.
    EXPECT_EQ(X, st.shown) << "HYDR " << int(st.hydr) << " XOSA " << st.xosa;
  }
}

// The row picks the letter and the column, which is the HYDR value, picks the mark. Columns 1 and
// 3, the two with bit 0 set, share one mark.
TEST(AvxTest, LabelsNameTheValueAndMarkTheHydrState) {
  const char letters[3] = {'\xC1', '\xD6', '\xD8'};   // A, V, X
  const char marks[4] = {'\xBE', '\xAA', '\xBD', '\xAA'};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(std::string(AVX[row][col]), std::string({letters[row], marks[col]})) << row << "," << col;
}

TEST(GoToTest, CaptionHasTheThreePixelSpace) {
  EXPECT_EQ(std::string(GoTo), std::string("GO\x03" "TO"));
}

// The windows against the widgets drawn with the texts the operator must see.
TEST_F(DisplaysTest, AxisWindowsShowPositionsOverrideAndOffset) {
  // The second window shows XOSX less XABS, labelled A, or less VABS, labelled V, when TLAC bit 6
  // is set: 5.000 - 2.000 = 3.000, and 0 - (-1.5) = 1.500. The case with -8388.608 - 8388.607 =
  // -16777.215 needs a result wider than the 24 bits that hold each operand. Mode 4 puts VAR in
  // the first window, without a label.
  const struct {
    const char* what;
    uint8_t mode;
    Settings settings;
    std::string first_label, first, second_label, second, z;
  } cases[] = {
      {"HYDR 2, A from XABS",
       0,
       {{"HYDR", "2"}, {"XOSA", "1.000"}, {"XOSX", "5.000"}, {"XABS", "2.000"}, {"VABS", "1.000"},
        {"ZOSA", "-0.005"}},
       "\xD8\xBD", Big("1.000"), "\xC1\xBD", Big("3.000"), Big("-0.005")},
      {"TLAC bit 6, V from VABS",
       0,
       {{"HYDR", "0"}, {"TLAC", "0x40"}, {"XOSA", "-8388.608"}, {"XOSX", "-8388.608"}, {"VABS", "8388.607"}},
       "\xD8\xBE", Big("-8388.608"), "\xD6\xBE", Big("-16777.215"), Big("0.000")},
      {"mode 4 shows VAR",
       4,
       {{"HYDR", "1"}, {"VAR", "12.345"}, {"XOSX", "0.001"}, {"ZOSA", "8388.607"}},
       "", Big("12.345"), "\xC1\xAA", Big("0.001"), Big("8388.607")},
      {"HYDR 3",
       0,
       {{"HYDR", "3"}, {"TLAC", "0x40"}, {"VABS", "-1.5"}},
       "\xD8\xAA", Big("0.000"), "\xD6\xAA", Big("1.500"), Big("0.000")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetRecords();
    // X keeps its old value while HYDR bit 0 is set, so the HYDR 3 case can expect 0.000 only when
    // X starts from 0.
    X = 0;
    Apply(c.settings);
    // The expected picture comes from the widgets themselves, at fixed places and with fixed
    // texts. The test thus checks what DispXAZ chooses to show and where, not how a window is
    // drawn.
    Snapshot want = Drawn([&] {
      WinL(8, 62, c.first_label.c_str(), c.first.c_str());
      WinL(8, 122, c.second_label.c_str(), c.second.c_str());
      WinL(8, 152, "\xDA\xBD", c.z.c_str());
    });
    EXPECT_EQ(FirstDiff(Drawn([&] { DispXAZ(c.mode); }), want), "");
  }
}

// Mode bit 0 adds the override window and bit 1 the offset window. OFFS is still -5 for the second
// picture, so it is mode 1 alone that leaves the offset out.
TEST_F(DisplaysTest, OverrideCarriesPerCentAndOffsetMicro) {
  Apply({{"OVRD", "100"}, {"OFFS", "-5"}});
  const std::string percent = Big("100") + "\xA5", micro = Big("-5") + "\xA6";
  Snapshot want = Drawn([&] {
    WinL(8, 62, "\xD8\xBE", Big("0.000").c_str());
    WinS(8, 100, "Override", percent.c_str());
    WinS(88, 100, "Offset", micro.c_str());
    WinL(8, 122, "\xC1\xBE", Big("0.000").c_str());
    WinL(8, 152, "\xDA\xBD", Big("0.000").c_str());
  });
  EXPECT_EQ(FirstDiff(Drawn([] { DispXAZ(3); }), want), "");
  Snapshot only_override = Drawn([&] {
    WinL(8, 62, "\xD8\xBE", Big("0.000").c_str());
    WinS(8, 100, "Override", percent.c_str());
    WinL(8, 122, "\xC1\xBE", Big("0.000").c_str());
    WinL(8, 152, "\xDA\xBD", Big("0.000").c_str());
  });
  EXPECT_EQ(FirstDiff(Drawn([] { DispXAZ(1); }), only_override), "");
}

constexpr int16_t kOff = -1;   // a post the bar graph does not draw

// The bar graph is the indicator drawn at the places and with the status the
// records give; in both blink phases, so that blinking parts count. A
// reversal point far off the stroke must not appear at all, wherever its
// scaled place would land after wrapping in 16 or 32 bits.
TEST_F(DisplaysTest, BarGraphScalesReversalPointsAroundTheMiddle) {
  const struct {
    const char* what;
    uint8_t mode;
    Settings settings;
    // lx follows PUSTUL and px follows LUSTUL, or PUOROV and LUOROV in mode 1. The place is 116 +
    // (point - ZOSX) * 232 / (LKON - PKON), the quotient cut toward zero. With ZOSX 10.000, a
    // stroke of 2.000 and a point at 10.500 it is 116 + 500 * 232 / 2000 = 174. For 0.300 on a
    // stroke of 1.000, 69.6 becomes 69 and the place 185.
    int16_t lx, px;
    // Status passed to the indicator: mode bit 7 gives 0x80, and the UVRATE bits 0x08 to 0x80 give
    // the states of the posts.
    uint8_t sts;
  } cases[] = {
      {"stroke of 1 mm", 0, {{"LKON", "1.000"}, {"PUSTUL", "0.500"}, {"LUSTUL", "-0.500"}}, 232, 0, 0},
      {"reversed stroke", 0, {{"PKON", "1.000"}, {"PUSTUL", "0.500"}, {"LUSTUL", "-0.500"}}, 0, 232, 0},
      {"truncated toward zero", 0, {{"LKON", "1.000"}, {"PUSTUL", "-0.001"}, {"LUSTUL", "0.001"}}, 116, 116, 0},
      {"relative to ZOSX", 0,
       {{"ZOSX", "10.000"}, {"LKON", "2.000"}, {"PUSTUL", "10.500"}, {"LUSTUL", "9.000"}}, 174, 0, 0},
      {"dressing pair", 1,
       {{"LKON", "1.000"}, {"PUSTUL", "0.500"}, {"LUSTUL", "-0.500"}, {"PUOROV", "0.100"}, {"LUOROV", "-0.100"}},
       139, 93, 0},
      {"marker blinks", 0x80, {{"LKON", "1.000"}}, 116, 116, 0x80},
      {"short posts", 0, {{"LKON", "1.000"}, {"PUSTUL", "0.300"}, {"UVRATE", "0x08"}}, 185, 116, 0x44},
      {"left post active", 0, {{"LKON", "1.000"}, {"PUSTUL", "0.300"}, {"UVRATE", "0x10"}}, 185, 116, 0x01},
      {"left post blinks", 0, {{"LKON", "1.000"}, {"PUSTUL", "0.300"}, {"UVRATE", "0x20"}}, 185, 116, 0x03},
      {"right post active", 0, {{"LKON", "1.000"}, {"LUSTUL", "-0.300"}, {"UVRATE", "0x80"}}, 116, 47, 0x10},
      {"right post blinks", 0, {{"LKON", "1.000"}, {"LUSTUL", "-0.300"}, {"UVRATE", "0x40"}}, 116, 47, 0x30},
      {"far off, 16 bits would wrap to the middle", 0,
       {{"LKON", "0.001"}, {"PUSTUL", "65.536"}, {"LUSTUL", "-65.536"}}, kOff, kOff, 0},
      {"far off, 32 bits would overflow", 0,
       {{"ZOSX", "-8388.608"}, {"LKON", "8388.607"}, {"PKON", "-8388.608"}, {"PUSTUL", "8388.607"},
        {"LUSTUL", "-8388.608"}},
       kOff, 116, 0},
      {"far off, negative stroke", 0,
       {{"ZOSX", "-8388.608"}, {"LKON", "-8388.608"}, {"PKON", "8388.607"}, {"PUSTUL", "8388.607"},
        {"LUSTUL", "-8388.608"}},
       kOff, 116, 0},
  };
  for (const auto& c : cases) {
    for (uint8_t phase : {0x00, 0xFF}) {
      SCOPED_TRACE(std::string(c.what) + (phase ? ", lit" : ", dark"));
      ResetRecords();
      // The phase is set before both drawings, so the expected and the actual picture blink alike.
      bflag = phase;
      Apply(c.settings);
      Snapshot want = Drawn([&] { ZBarGraph(116, c.lx, c.px, c.sts); });
      EXPECT_EQ(FirstDiff(Drawn([&] { DispZBarGraph(c.mode); }), want), "");
    }
  }
}

// With LKON equal to PKON the stroke is zero and there is nothing to divide by, so the bar is left
// out. The dwell windows do not depend on the stroke and must still appear.
TEST_F(DisplaysTest, EqualStrokeEndsDrawNoBarButTheDwellWindows) {
  Apply({{"ZPUVR", "1"}, {"UVRATE", "0x90"}, {"TIMEUVL", "5"}, {"TIMEUVP", "12"}, {"LKON", "3.000"},
         {"PKON", "3.000"}});
  const std::string l = Big("5") + "sec", p = Big("12") + "sec";
  Snapshot want = Drawn([&] {
    WinS(210, 180, "", l.c_str());
    WinS(8, 180, "", p.c_str());
  });
  EXPECT_EQ(FirstDiff(Drawn([] { DispZBarGraph(0); }), want), "");
}

// A dwell window needs its reversal point's UVRATE bit and either a time or
// the forced display (mode bit 1 while TLAC bit 0 is set).
TEST_F(DisplaysTest, DwellWindowsFollowTheirBitsAndTimes) {
  // UVRATE 0x80 belongs to TIMEUVL and 0x10 to TIMEUVP; 0x6F is every bit but these two and shows
  // nothing. ZPUVR must be exactly 1: neither 0 nor 2 will do. A forced window shows its time even
  // when that is 0.
  const struct {
    uint8_t zpuvr, uvrate, timeuvl, timeuvp, tlac, mode;
    bool left_time, right_time;   // the windows at x 210 (TIMEUVL) and x 8 (TIMEUVP)
  } cases[] = {
      {1, 0x80, 0, 0, 0, 0, false, false},  {1, 0x80, 0, 0, 1, 0, false, false},
      {1, 0x80, 0, 0, 0, 2, false, false},  {1, 0x80, 0, 0, 1, 2, true, false},
      {1, 0x90, 0, 0, 1, 2, true, true},    {1, 0x10, 7, 9, 0, 0, false, true},
      {1, 0x6F, 7, 9, 1, 2, false, false},  {2, 0xFF, 7, 9, 1, 2, false, false},
      {0, 0x90, 7, 9, 1, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ZPUVR " + std::to_string(c.zpuvr) + " UVRATE " + std::to_string(c.uvrate) + " TLAC " +
                 std::to_string(c.tlac) + " mode " + std::to_string(c.mode));
    // The reset also leaves both stroke ends equal, so no bar is drawn and the expected picture
    // holds the windows alone.
    ResetRecords();
    DATA6.ZPUVR = c.zpuvr;
    DATA3.UVRATE = c.uvrate;
    DATA3.TIMEUVL = c.timeuvl;
    DATA3.TIMEUVP = c.timeuvp;
    DATA3.TLAC = c.tlac;
    const std::string l = Big(std::to_string(c.timeuvl).c_str()) + "sec";
    const std::string p = Big(std::to_string(c.timeuvp).c_str()) + "sec";
    Snapshot want = Drawn([&] {
      if (c.left_time) WinS(210, 180, "", l.c_str());
      if (c.right_time) WinS(8, 180, "", p.c_str());
    });
    EXPECT_EQ(FirstDiff(Drawn([&] { DispZBarGraph(c.mode); }), want), "");
  }
}

// Unlike the dwell windows, the caption needs no time: ZPUVR 1 with either UVRATE bit is enough,
// though both times stay at their reset value here.
TEST_F(DisplaysTest, DwellCaptionOnlyWithDwellsConfigured) {
  const struct {
    uint8_t zpuvr, uvrate;
    bool set;
  } cases[] = {
      {1, 0x10, true}, {1, 0x80, true}, {1, 0x6F, false}, {2, 0xFF, false}, {0, 0x90, false},
  };
  for (const auto& c : cases) {
    DATA6.ZPUVR = c.zpuvr;
    DATA3.UVRATE = c.uvrate;
    for (const char*& b : Btns) b = nullptr;
    // A caption already in place shows the difference between a key that was left alone and one
    // that was cleared.
    Btns[4] = "A";
    DispTlacT();
    EXPECT_STREQ(Btns[4], c.set ? "SET" : "A") << int(c.zpuvr) << " " << int(c.uvrate);
    EXPECT_STREQ(Btns[5], c.set ? "T" : nullptr) << int(c.zpuvr) << " " << int(c.uvrate);
    // The other six keys must stay untouched, whether or not the caption is set.
    for (int i : {0, 1, 2, 3, 6, 7}) EXPECT_EQ(Btns[i], nullptr);
  }
}
}  // namespace
