// The parameter tables and the rendering of their values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records.h"
#include "screens/screen.h"
#include "ui/kamenicky.h"

namespace {

// The value slots are global and shared by all tables, so they are emptied before each test; the
// tests that expect an untouched slot to be empty depend on it.
class PrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    std::memset(PrmV, 0, sizeof PrmV);
  }
};

// One value placed in a record and the text it must give. The bytes stand in record order, highest
// first: 0x01, 0x2C is 300. Only the first width bytes are copied.
struct RenderCase {
  const char* what;
  const prm* tbl;
  uint8_t rows;
  uint8_t* byte;       // the value's first byte
  uint8_t value[3];
  uint8_t width;
  int slot;
  std::string text;
};

TEST_F(PrmTest, RendersEachFormatIntoItsRowsSlot) {
  // Single signed bytes are two's complement: 0xFB is 251 - 256 = -5. Three bytes are signed
  // thousandths: 0x0003E8 is 1000, shown as 1.000, and 0xFFFFFF is -1, shown as -0.001. A step
  // code without a name shows a question mark and its number, inside the map (11, 12, 15) as well
  // as beyond it (16, 200). In PrmTblP the slot is the parameter number less one, but the EEPROM
  // byte follows no such rule: P8 is byte 5 and slot 7.
  const RenderCase cases[] = {
      {"T= byte", PrmTblB6, 16, &DATA1.T1, {7}, 1, 1, "7"},
      {"F= word", PrmTblB6, 16, DATA1.F1, {0x01, 0x2C}, 2, 0, "300"},
      {"INCL= signed", PrmTblB7, 16, &DATA1.F1[1], {0xFB}, 1, 0, "-5"},
      {"INCL= lowest", PrmTblB7, 16, &DATA1.F1[1], {0x80}, 1, 0, "-128"},
      {"INCR= signed", PrmTblB7, 16, &DATA1.F2[1], {0xFF}, 1, 1, "-1"},
      {"DW= byte", PrmTblB7, 16, &DATA1.T1, {255}, 1, 2, "255"},
      {"TP= thousandths", PrmTblB10A, 16, DATA4.B_POINT, {0xFF, 0xFF, 0xFF}, 3, 10, "-0.001"},
      {"step Pgm3", PrmTblB10A, 16, &DATA4.THRDL[0], {3}, 1, 0, "Pgm3"},
      {"step TP", PrmTblB10A, 16, &DATA4.THRDL[9], {10}, 1, 9, "TP"},
      {"step AB", PrmTblB10A, 16, &DATA4.THRDL[4], {13}, 1, 4, "AB"},
      {"step ----", PrmTblB10A, 16, &DATA4.THRDL[5], {14}, 1, 5, "----"},
      {"step 11 names none", PrmTblB10A, 16, &DATA4.THRDL[1], {11}, 1, 1, "?11"},
      {"step 12 names none", PrmTblB10A, 16, &DATA4.THRDL[1], {12}, 1, 1, "?12"},
      {"step 15 names none", PrmTblB10A, 16, &DATA4.THRDL[2], {15}, 1, 2, "?15"},
      {"step 16 beyond the map", PrmTblB10A, 16, &DATA4.THRDL[2], {16}, 1, 2, "?16"},
      {"step 200 beyond the map", PrmTblB10A, 16, &DATA4.THRDL[3], {200}, 1, 3, "?200"},
      {"speed 0", PrmTblB10A, 16, &DATA4.SPEED_HRDL, {0}, 1, 11, "nastavitelná"_k},
      {"speed non-zero", PrmTblB10A, 16, &DATA4.SPEED_HRDL, {9}, 1, 11, "rychle"},
      {"NXD=", PrmTblB11, 16, &DATA5.NXD, {42}, 1, 2, "42"},
      {"P4 signed", PrmTblP, 64, &DATA2.EEPROM[3], {0x9C}, 1, 3, "-100"},
      {"P8 from byte 5", PrmTblP, 64, &DATA2.EEPROM[5], {77}, 1, 7, "77"},
      {"P17 inches", PrmTblP, 64, &DATA2.EEPROM[24], {1}, 1, 16, "in"},
      {"P17 millimetres", PrmTblP, 64, &DATA2.EEPROM[24], {0}, 1, 16, "mm"},
      {"P19 set", PrmTblP, 64, &DATA2.EEPROM[26], {5}, 1, 18, "HDAPT"},
      {"P19 clear", PrmTblP, 64, &DATA2.EEPROM[26], {0}, 1, 18, "HTPAD"},
      {"P20 thousandths", PrmTblP, 64, &DATA2.EEPROM[27], {0x00, 0x03, 0xE8}, 3, 19, "1.000"},
      {"P25 ticked", PrmTblP, 64, &DATA2.EEPROM[38], {2}, 1, 24, "\xF1"},
      {"P25 empty", PrmTblP, 64, &DATA2.EEPROM[38], {0}, 1, 24, "\xF0"},
      {"P48 type P PZ", PrmTblP, 64, &DATA2.EEPROM[64], {36}, 1, 47, "P PZ"},
      {"P57 type Z TCHIN PZ", PrmTblP, 64, &DATA2.EEPROM[73], {50}, 1, 56, "Z TCHIN PZ"},
      {"P50 type W", PrmTblP, 64, &DATA2.EEPROM[66], {65}, 1, 49, "W"},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the bytes of earlier cases would stay in the records and be rendered
    // along with this one.
    ResetRecords();
    std::memcpy(c.byte, c.value, c.width);
    // The whole table is rendered, not just the row under test, so the other rows must cope with
    // freshly reset records too.
    prm2s(c.tbl, c.rows);
    EXPECT_EQ(std::string(PrmV[c.slot]), c.text);
  }
}

TEST_F(PrmTest, UnknownProgramTypeKeepsTheSlot) {
  std::strcpy(PrmV[47], "old");
  // This byte is the type of P48, whose text goes to slot 47; 5 names no type.
  DATA2.EEPROM[64] = 5;
  prm2s(PrmTblP, 64);
  EXPECT_STREQ(PrmV[47], "old");
}

// Rows that render nothing leave the slot to whichever table wrote it last.
TEST_F(PrmTest, SlotsOfRowsWithoutValueKeepOtherTablesTexts) {
  uint8_t v = 123;
  // These rows borrow slots 25 and 38 with the plain byte format. They must be rendered before
  // PrmTblP, since the test is about what the later table leaves alone.
  const prm other[] = {{25, 1, 0, &v}, {38, 1, 0, &v}};
  prm2s(other, 2);
  prm2s(PrmTblP, 64);   // rows 26 and 39 (P26, P39) render nothing
  EXPECT_STREQ(PrmV[25], "123");
  EXPECT_STREQ(PrmV[38], "123");
}

TEST_F(PrmTest, RowsOutsideTheFormatsOrSlotsWriteNothing) {
  uint8_t v = 9;
  // Each row breaks one condition and keeps the others valid: a slot below kPrmSlots, a format
  // from 1 to 10, and a pointer that is not null. A row that got through would leave a text in a
  // slot that SetUp had emptied.
  const prm rows[] = {
      {255, 1, 0, &v},   // no row
      {64, 1, 0, &v},    // beyond the slots
      {0, 11, 0, &v},    // no format
      {1, 0, 0, &v},
      {2, 255, 0, &v},
      {3, 1, 0, nullptr},
  };
  prm2s(rows, sizeof rows / sizeof rows[0]);
  for (int i = 0; i < kPrmSlots; ++i) EXPECT_STREQ(PrmV[i], "") << "slot " << i;
}

TEST_F(PrmTest, ValueSlotsAreTheListsValueColumn) {
  // Both sides are pointers, so this compares addresses and not texts: the list reads the very
  // buffers that prm2s writes.
  for (int i = 0; i < kPrmSlots; ++i) EXPECT_EQ(PrmP[i], PrmV[i]);
}

TEST(PrmRowTest, NumberBeyondTheTableGivesTheEmptyRow) {
  struct Case {
    const prm* tbl;
    size_t rows;
    uint8_t number;
    // The expected row is held by address, because PrmRow has to return a reference to the table's
    // own row or to kNoPrm, and an equal copy would not do. The numbers sit on both sides of each
    // end: 15 and 16, 63 and 64.
    const prm* want;
  } cases[] = {
      {PrmTblB6, 16, 3, &PrmTblB6[3]},   {PrmTblB6, 16, 15, &PrmTblB6[15]},
      {PrmTblB6, 16, 16, &kNoPrm},       {PrmTblB11, 16, 255, &kNoPrm},
      {PrmTblP, 64, 63, &PrmTblP[63]},   {PrmTblP, 64, 64, &kNoPrm},
  };
  for (const Case& c : cases) EXPECT_EQ(&PrmRow(c.tbl, c.rows, c.number), c.want) << int(c.number);
  // These values make the empty row harmless to its users: 255 is no slot, 0 is no format, and
  // there is no value to read.
  EXPECT_EQ(kNoPrm.n, 255);
  EXPECT_EQ(kNoPrm.b, 0);
  EXPECT_EQ(kNoPrm.m, 0);
  EXPECT_EQ(kNoPrm.p, nullptr);
}

// Every rendered row must name a slot and a value: prm2s writes nowhere else.
TEST(PrmTableTest, RenderedRowsHaveASlotAndAValue) {
  struct Table {
    const char* name;
    const prm* rows;
    size_t n;
  } tables[] = {{"B6", PrmTblB6, 16},   {"B7", PrmTblB7, 16},   {"B10A", PrmTblB10A, 16},
                {"B10B", PrmTblB10B, 16}, {"B11", PrmTblB11, 16}, {"P", PrmTblP, 64}};
  for (const Table& t : tables) {
    for (size_t r = 0; r < t.n; ++r) {
      const prm& row = t.rows[r];
      // Formats outside 1 to 10 render nothing, so such rows may go without a slot or a value.
      if (row.b < 1 || row.b > 10) continue;
      EXPECT_LT(row.n, kPrmSlots) << t.name << " row " << r;
      EXPECT_NE(row.p, nullptr) << t.name << " row " << r;
    }
  }
}

TEST(PrmTableTest, MachineParametersSelectTheirListRow) {
  for (int r = 0; r < 64; ++r) {
    // The table counts from 1 and the list from 0: row 1 selects list row 0, P1=, and row 59
    // selects list row 58. Row 0 and rows 60 to 63 select nothing and carry 255.
    const bool listed = r >= 1 && r <= 59;
    EXPECT_EQ(PrmTblP[r].n, listed ? r - 1 : 255) << "row " << r;
    if (listed) {
      EXPECT_EQ(std::string(PrmListP[r - 1]), "P" + std::to_string(r) + "=");
    }
  }
  // The ten program types P48 to P57 take one byte each, EEPROM bytes 64 to 73 in order.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(PrmTblP[48 + k].p, &DATA2.EEPROM[64 + k]);
}
}  // namespace
