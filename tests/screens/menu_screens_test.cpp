// The program menu: the item of PROGRAM highlighted, its label and summary,
// the configuration warning, the access prompt and the machine-parameter list.
#include <gtest/gtest.h>

#include <cstring>

#include "screens/modes_probe.h"
#include "ui/kamenicky.h"
#include "ui/util.h"

namespace {
using namespace modes;

// Row numbers match PROGRAM only up to 11. After that PROGRAM 12 and 13 share row 12, 15 and 16
// row 13, 21 and 22 row 14, while 23, 31 and 32 take rows 15, 16 and 17.
const char* const kMenuNames[18] = {
    "Pgm 0", "Pgm 1", "Pgm 2", "Pgm 3", "Pgm 4", "Pgm 5", "Pgm 6", "Pgm 7", "Pgm 8", "Pgm 9",
    "A", "P", "Skupinové broušení"_k, "Rovinné orovnávání"_k, "Sériová komunikace"_k,
    "Šířka kotouče"_k, "Set Up", "Parametry",
};

// A row takes 13 pixels and the list 3 more, so eight rows reach from y 63 to 170 and stay clear
// of the information line at 178.
constexpr Rect kMenu = {25, 63, 261, 63 + 13 * 8 + 3};
constexpr Rect kInfo = {25, 178, 261, 194};
constexpr Rect kParams = {25, 63, 145, 63 + 13 * 9 + 3};
// Indexes into HWPos. ExpectWheels checks both places in each case, so a symbol at the wrong one
// fails as well as a missing one.
constexpr int kInfoPlace = 6, kListPlace = 5;
const std::vector<int> kPlaces = {kListPlace, kInfoPlace};

// Tests that loop over cases call SetUp again for each one, while the scrolling test deliberately
// does not, since it needs the list place to survive from pass to pass.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    InitScr();
    DATA3.REZIM = 3;
    // The value is stored high byte first in thousandths: 0x0005DC is 1500, shown as 1.500.
    const uint8_t fv[3] = {0x00, 0x05, 0xDC};   // 1.500
    std::memcpy(DATA1.FV, fv, 3);
  }
  Snapshot Pass() {
    // Captions are cleared first, so that one left by an earlier pass cannot satisfy ExpectKeys.
    for (const char*& b : Btns) b = nullptr;
    ScrC();
    return Snapshot::Take();
  }
};

struct MenuCase {
  const char* what;
  uint8_t program, typ, bity, errod, tlac;
  const char* label;   // the program label, nullptr none
  uint8_t sel;         // the highlighted menu row, 255 none
  const char* info;    // the information line, nullptr none
  WheelAt wheel;
  bool warning;        // the configuration warning in the strip
  Keys keys;
};

TEST_F(MenuTest, EachItemShowsItsRowLabelSummaryAndKeys) {
  const Keys none(8, nullptr);
  // In TYP_PGM bit 0 picks the longitudinal summary over the plunge one, and other bits pick the
  // letter: 9 has bit 3 for A, 36 and 4 have bit 2 for P, 18 and 19 have bit 4 for #, and 65 has
  // bit 6 for W. The progressive text needs TYP_PGM bit 5 and BITY bit 1 together. ERROD 109 drops
  // FV from the summary.
  const MenuCase cases[] = {
      {"longitudinal program", 3, 9, 0, 0, 0, "A3", 3, "Podélné broušení  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"progressive plunge", 3, 36, 2, 0, 0, "P3", 3, "Postupný zápich  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"plunge: TYP_PGM bit 5 without BITY bit 1", 3, 36, 0, 0, 0, "P3", 3, "Zápich  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"progressive plunge needs TYP_PGM bit 5", 4, 4, 2, 0, 0, "P4", 4, "Zápich  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"unknown kind: a blank letter", 7, 2, 0, 0, 0, " 7", 7, "Zápich  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"touch cycle kinds", 0, 18, 0, 0, 0, "#0", 0, "Zápich  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"touch cycle, odd type code", 9, 19, 0, 0, 0, "#9", 9, "Podélné broušení  FV = 1.500"_k, {kListPlace, 0}, false, none},
      {"position program, not programmed", 5, 65, 0, 109, 0, "W5", 5, "Podélné broušení"_k, {kListPlace, 0}, false, none},
      {"item A", 10, 0, 0, 0, 0, "A", 10, "Podélné broušení  INCL = -5  INCP = 127"_k, {kListPlace, 0}, false, none},
      {"item P", 11, 0, 0, 0, 1, "P", 11, "Zápich  SPEED = 300"_k, {kListPlace, 0}, false, none},
      {"group program, configuration differs", 12, 0, 0, 0, 0, nullptr, 12, nullptr, {kListPlace, 0}, true, none},
      {"group program", 13, 0, 0, 0, 0, "G", 12, nullptr, {kListPlace, 0}, false, none},
      {"dressing, configuration differs", 15, 0, 0, 0, 0, nullptr, 13, nullptr, {kListPlace, 0}, true, none},
      {"dressing", 16, 0, 0, 0, 0, "D\x7F" "A", 13, nullptr, {kListPlace, 0}, false,
       {nullptr, nullptr, "ADJ", "DIA", nullptr, nullptr, nullptr, nullptr}},
      {"serial link, configuration differs", 21, 0, 0, 0, 0, nullptr, 14, nullptr, {kListPlace, 0}, true, none},
      {"serial link", 22, 0, 0, 0, 0, nullptr, 14, nullptr, {kListPlace, 0}, false, none},
      {"wheel width, being set", 23, 0, 0, 0, 1, nullptr, 15, "B = 2.500  mm", {kInfoPlace, 3}, false,
       {nullptr, nullptr, "RES", nullptr, "SET", nullptr, nullptr, nullptr}},
      {"wheel width", 23, 0, 0, 0, 0x10, nullptr, 15, "B = 2.500  mm", {kListPlace, 0}, false,
       {nullptr, nullptr, "RES", nullptr, "SET", nullptr, nullptr, nullptr}},
      {"set-up", 31, 0, 0, 0, 0, nullptr, 16, nullptr, {kListPlace, 0}, false,
       {nullptr, nullptr, "SET", "UP", nullptr, nullptr, nullptr, nullptr}},
      {"access prompt", 32, 0, 0, 0, 1, nullptr, 17, "Zadej heslo: 2500"_k, {kInfoPlace, 0}, false,
       {nullptr, nullptr, nullptr, nullptr, "SET", nullptr, nullptr, nullptr}},
      {"parameters, prompt not taken", 32, 0, 0, 0, 0, nullptr, 17, nullptr, {kListPlace, 0}, false,
       {nullptr, nullptr, nullptr, nullptr, "SET", nullptr, nullptr, nullptr}},
      {"no item 14", 14, 0, 0, 0, 1, nullptr, 255, nullptr, {kListPlace, 0}, false, none},
      {"no item 40", 40, 9, 0, 0, 1, nullptr, 255, nullptr, {kListPlace, 0}, false, none},
      {"no item 255", 255, 9, 0, 0, 1, nullptr, 255, nullptr, {kListPlace, 0}, false, none},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    DATA3.PROGRAM = c.program;
    DATA3.TYP_PGM = c.typ;
    DATA3.BITY = c.bity;
    DATA3.ERROD = c.errod;
    DATA3.TLAC = c.tlac;
    DATA1.F1[0] = 0x01, DATA1.F1[1] = 0x2C;   // 300; second byte alone 44
    DATA1.F2[1] = 0x7F;
    // Item A reads this byte alone as a signed number, 0xFB = 251 - 256 = -5, whereas item P takes
    // both bytes as 0x012C = 300.
    if (c.program == 10) DATA1.F1[1] = 0xFB;   // -5
    // The same three bytes serve two items: the wheel width shows them as 2.500 mm, the access
    // prompt as the plain number 2500.
    const uint8_t var[3] = {0x00, 0x09, 0xC4};   // 2500
    std::memcpy(DATA3.VAR, var, 3);
    Snapshot shot = Pass();
    // The strip keeps s only when it has no text to show.
    if (c.info && c.errod == 0) {
      EXPECT_STREQ(s, c.info);
    }
    ExpectKeys(shot, c.keys);
    // The reference list starts from the place the screen chose and works on a copy, so this
    // compares only the drawing. The place itself is checked in the scrolling test below.
    const uint8_t pos = PgmListCPos;
    EXPECT_EQ(Against(shot, kMenu, [&] {
                uint8_t p = pos;
                List(25, 63, 236, 8, kMenuNames, nullptr, 18, c.sel, &p, 0);
              }), "") << "menu";
    EXPECT_EQ(Against(shot, kPgmLabel, [&] { if (c.label) PgmLabel(c.label); }), "") << "label";
    EXPECT_EQ(Against(shot, kInfo, [&] { if (c.info) PgmInfo(25, 178, 236, c.info); }), "")
        << "information line";
    ExpectWheels(shot, kPlaces, {c.wheel});
    EXPECT_EQ(Against(shot, kStrip, [&] {
                // The order matters for the comparison: the warning is drawn first and the
                // ordinary strip message over it, while ERROD still holds the value of the case.
                if (c.warning) Msg(200, 123);
                Msg(32, 0);
              }), "") << "strip";
    EXPECT_EQ(Against(shot, kLabel, [] { Text(15, 20, "\x20\x21", SYMBOL, 0); }), "")
        << "the pictogram, no mode label";
  }
}

// The menu scrolls as the controller walks it, and keeps its place.
TEST_F(MenuTest, MenuScrollsToTheItemAndKeepsItsPlace) {
  // With eight rows in view, PROGRAM 32 selects row 17 and scrolls to 17 - 7 = 10. PROGRAM 40 has
  // no row and 23 selects row 15, which is already in view, so both stay at 10. Row 9 lies above
  // the view and becomes its first row.
  const struct {
    uint8_t program;
    uint8_t pos;
  } walk[] = {{3, 0}, {32, 10}, {40, 10}, {23, 10}, {9, 9}, {0, 0}};
  for (const auto& w : walk) {
    DATA3.PROGRAM = w.program;
    Pass();
    EXPECT_EQ(PgmListCPos, w.pos) << "PROGRAM " << +w.program;
  }
}

// Higher-ranking messages cover the configuration warning.
TEST_F(MenuTest, ErrorsOutrankTheConfigurationWarning) {
  // Without an error this PROGRAM shows the warning, so a strip equal to Msg(32, 0) alone proves
  // that it was held back.
  DATA3.PROGRAM = 12;
  DATA3.ERROD = 5;
  Snapshot shot = Pass();
  ExpectStrip(shot, 32, 0);
}

class ParamsTest : public MenuTest {
 protected:
  void SetUp() override {
    // The base version resets the records, so it has to run before the values below are stored.
    MenuTest::SetUp();
    DATA3.PROGRAM = 32;
    DATA2.EEPROM[0] = 7;
    // List row and EEPROM index differ here: byte 64 is shown in row 47, and its value 36 must
    // read "P PZ".
    DATA2.EEPROM[64] = 36;
  }
};

TEST_F(ParamsTest, GrantedAccessShowsTheParameterListWithHelp) {
  // The selected row is PARAMETR - 1, and nine rows are in view: 59 gives row 58 and place 58 - 8
  // = 50. Values from 60 up select nothing, marked by 255.
  const struct {
    const char* what;
    uint8_t parametr, tlac;
    uint8_t sel, pos;
  } cases[] = {
      {"first parameter", 1, 0, 0, 0},
      {"first parameter, being changed", 1, 1, 0, 0},
      {"last parameter", 59, 1, 58, 50},
      {"program type of Pgm0", 48, 0, 47, 39},
      {"beyond the list", 60, 1, 255, 0},
      {"beyond the table", 64, 0, 255, 0},
      {"255", 255, 1, 255, 0},
  };
  const Keys keys = {nullptr, nullptr, "RES", nullptr, "SET", nullptr, nullptr, nullptr};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case without a selection expects place 0, which holds only because the place left by the
    // case before is reset here.
    SetUp();
    DATA3.PARAMETR = c.parametr;
    DATA3.TLAC = c.tlac;
    Snapshot shot = Pass();
    EXPECT_EQ(PPos, c.pos);
    EXPECT_STREQ(PrmV[0], "7");
    EXPECT_STREQ(PrmV[47], "P PZ");
    ExpectKeys(shot, keys);
    EXPECT_EQ(Against(shot, kParams, [&] {
                // The expected place is used here, not PPos, so the picture confirms it
                // independently of the variable.
                uint8_t p = c.pos;
                List(25, 63, 120, 9, PrmListP, PrmP, 59, c.sel, &p, c.tlac & 1);
              }), "") << "list";
    EXPECT_EQ(Against(shot, kLabel, [] { Label("PRM"); }), "") << "mode label";
    ExpectWheels(shot, kPlaces, {{kListPlace, 0}});
    ExpectStrip(shot, 224, c.sel);
    // No menu furniture: no program label, no pictogram, no information line.
    EXPECT_EQ(Against(shot, {10, 56, 264, 62}, [] {}), "");
    EXPECT_EQ(Against(shot, kPgmLabel, [] {}), "");
    EXPECT_EQ(Against(shot, {146, 63, 264, 202}, [] {}), "");
  }
}

// The list keeps its place while nothing is selected.
TEST_F(ParamsTest, ListKeepsItsPlaceWithoutSelection) {
  // No SetUp runs between these steps. PARAMETR 60 and 0 leave the place at 50, 30 scrolls up to
  // row 29, and 35 selects row 34, which is still within rows 29 to 37.
  const struct {
    uint8_t parametr, pos;
  } walk[] = {{59, 50}, {60, 50}, {0, 50}, {30, 29}, {35, 29}, {1, 0}};
  for (const auto& w : walk) {
    DATA3.PARAMETR = w.parametr;
    Pass();
    EXPECT_EQ(PPos, w.pos) << "PARAMETR " << +w.parametr;
  }
}

}  // namespace
