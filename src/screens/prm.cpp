// Parameter tables and the rendering of their values into the shared value texts.
#include <cstring>

#include "core/records.h"
#include "screens/screen.h"
#include "ui/kamenicky.h"
#include "ui/util.h"

// Turns raw parameter bytes of the DATA records into the texts that list screens draw. The tables
// passed to prm2s are indexed by the controller's parameter number, and an entry gives the list
// row, a format, a hand-wheel mark and the value's address. Render writes each value into the PrmV
// slot of its row, and List then reads the slots through PrmP beside the matching names. The
// tables share the slots, so a screen must call prm2s with its own table before it draws its list.
char PrmV[kPrmSlots][kPrmSlotBytes];

#define M74_SLOTS8(k)                                                                      \
  PrmV[k], PrmV[k + 1], PrmV[k + 2], PrmV[k + 3], PrmV[k + 4], PrmV[k + 5], PrmV[k + 6], \
      PrmV[k + 7]
// The eight groups spell out 64 slots, and a larger kPrmSlots would leave null pointers at the
// end.
const char* const PrmP[kPrmSlots] = {M74_SLOTS8(0),  M74_SLOTS8(8),  M74_SLOTS8(16),
                                     M74_SLOTS8(24), M74_SLOTS8(32), M74_SLOTS8(40),
                                     M74_SLOTS8(48), M74_SLOTS8(56)};
#undef M74_SLOTS8

const prm kNoPrm = {255, 0, 0, nullptr};

// Past the table's end the caller gets kNoPrm, whose row 255 fails the callers' range checks, so
// no row is highlighted.
const prm& PrmRow(const prm* tbl, size_t rows, uint8_t number) {
  return number < rows ? tbl[number] : kNoPrm;
}

namespace {
constexpr prm NO = {255, 0, 0, nullptr};

// A machine parameter: list row `row` - 1, its value at `byte` of the EEPROM image.
constexpr prm Eep(uint8_t row, uint8_t format, int byte) {
  // Eep(25, 7, 38) gives row 24, so the tick box made from EEPROM[38] lands in PrmV[24] beside
  // "P25=". The byte is given separately because the image is not in parameter order: P8 lies at
  // 5, before P6 at 6.
  return {static_cast<uint8_t>(row - 1), format, 0, &DATA2.EEPROM[byte]};
}
// Format 0 makes prm2s pass the entry by, yet the row number stays, so selecting the parameter
// still highlights its name.
constexpr prm Unshown(uint8_t row) { return {static_cast<uint8_t>(row - 1), 0, 0, nullptr}; }
constexpr prm Step(uint8_t k) { return {k, 5, 0, &DATA4.THRDL[k]}; }
constexpr prm Map(uint8_t n) { return {n, 0, 0, nullptr}; }
}  // namespace

// Numbers 3 and 15 both select row 0, but only 3 carries a format and so writes the slot.
const prm PrmTblB6[16] = {
    NO, NO, NO,
    {0, 2, 1, DATA1.F1},
    {1, 1, 0, &DATA1.T1},
    NO, NO, NO, NO, NO, NO, NO, NO, NO, NO,
    {0, 0, 0, nullptr},
};
// The "=" also ends the soft-key caption: CaptionName in edit.cpp copies a name up to it.
const char* const PrmListB6[2] = {"F=", "T="};

// The increments are the second bytes of F1 and F2, signed.
const prm PrmTblB7[16] = {
    NO, NO, NO,
    {0, 4, 1, &DATA1.F1[1]},
    {1, 4, 1, &DATA1.F2[1]},
    {2, 1, 0, &DATA1.T1},
    NO, NO, NO, NO, NO, NO, NO, NO, NO, NO,
};
const char* const PrmListB7[3] = {"INCL=", "INCR=", "DW="};

// The ten steps of the group program, the detour and the transfer speed.
const prm PrmTblB10A[16] = {
    Step(0), Step(1), Step(2), Step(3), Step(4), Step(5), Step(6), Step(7), Step(8), Step(9),
    {10, 3, 0, DATA4.B_POINT},
    {11, 6, 0, &DATA4.SPEED_HRDL}, {11, 6, 0, &DATA4.SPEED_HRDL}, {11, 6, 0, &DATA4.SPEED_HRDL},
    {11, 6, 0, &DATA4.SPEED_HRDL}, {11, 6, 0, &DATA4.SPEED_HRDL},
};
// The steps have no name: their value stands alone in the list.
const char* const PrmListB10A[12] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, "TP=",   "SPE1="};

// Program-step code -> row of PrmListB10B; 255: the code names no step.
const prm PrmTblB10B[16] = {
    Map(0), Map(1), Map(2),  Map(3),   Map(4),  Map(5),  Map(6),  Map(7),
    Map(8), Map(9), Map(10), Map(255), Map(255), Map(11), Map(12), Map(255),
};
const char* const PrmListB10B[13] = {"Pgm0", "Pgm1", "Pgm2", "Pgm3", "Pgm4", "Pgm5", "Pgm6",
                                     "Pgm7", "Pgm8", "Pgm9", "TP",   "AB",   "----"};
const char* const TxtB10[2] = {"nastavitelná"_k, "rychle"_k};

const prm PrmTblB11[16] = {
    {0, 1, 0, &DATA5.ABI}, {1, 1, 0, &DATA5.KAUD}, {2, 1, 0, &DATA5.NXD},
    NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO,
};
const char* const PrmListB11[9] = {"ABI=", "KAUD=", "NXD=", "ABI1=", "KAUD1=",
                                   "NXD1=", "ABI2=", "KAUD2=", "NXD2="};

// The machine parameters P1..P59 in the controller's EEPROM image.
const prm PrmTblP[64] = {
    NO,
    Eep(1, 1, 0),   Eep(2, 1, 1),   Eep(3, 1, 2),   Eep(4, 4, 3),   Eep(5, 4, 4),
    Eep(6, 1, 6),   Eep(7, 1, 7),   Eep(8, 1, 5),   Eep(9, 1, 12),  Eep(10, 4, 13),
    Eep(11, 4, 14), Eep(12, 1, 16), Eep(13, 1, 17), Eep(14, 1, 15), Eep(15, 1, 22),
    Eep(16, 1, 23), Eep(17, 8, 24), Eep(18, 1, 25), Eep(19, 9, 26), Eep(20, 3, 27),
    Eep(21, 3, 30), Eep(22, 1, 33), Eep(23, 1, 34), Eep(24, 3, 35), Eep(25, 7, 38),
    Unshown(26),    Unshown(27),    Eep(28, 1, 41), Eep(29, 1, 42), Unshown(30),
    Unshown(31),    Eep(32, 7, 48), Eep(33, 7, 49), Eep(34, 1, 50), Eep(35, 1, 51),
    Unshown(36),    Eep(37, 7, 53), Unshown(38),    Eep(39, 0, 55), Unshown(40),
    Unshown(41),    Unshown(42),    Unshown(43),    Unshown(44),    Unshown(45),
    Unshown(46),    Unshown(47),    Eep(48, 10, 64), Eep(49, 10, 65), Eep(50, 10, 66),
    Eep(51, 10, 67), Eep(52, 10, 68), Eep(53, 10, 69), Eep(54, 10, 70), Eep(55, 10, 71),
    Eep(56, 10, 72), Eep(57, 10, 73), Unshown(58),   Unshown(59),
    NO, NO, NO, NO,
};
const char* const PrmListP[59] = {
    "P1=",  "P2=",  "P3=",  "P4=",  "P5=",  "P6=",  "P7=",  "P8=",  "P9=",  "P10=",
    "P11=", "P12=", "P13=", "P14=", "P15=", "P16=", "P17=", "P18=", "P19=", "P20=",
    "P21=", "P22=", "P23=", "P24=", "P25=", "P26=", "P27=", "P28=", "P29=", "P30=",
    "P31=", "P32=", "P33=", "P34=", "P35=", "P36=", "P37=", "P38=", "P39=", "P40=",
    "P41=", "P42=", "P43=", "P44=", "P45=", "P46=", "P47=", "P48=", "P49=", "P50=",
    "P51=", "P52=", "P53=", "P54=", "P55=", "P56=", "P57=", "P58=", "P59=",
};

namespace {
constexpr uint8_t kStepCodes = sizeof PrmTblB10B / sizeof PrmTblB10B[0];
constexpr uint8_t kStepNames = sizeof PrmListB10B / sizeof PrmListB10B[0];

struct ProgramType {
  uint8_t code;
  const char* name;
};
// KindLetter in menu.cpp matches the same codes, so a new type belongs in both lists.
constexpr ProgramType kProgramTypes[] = {
    {4, "P"}, {9, "A"}, {18, "Z TCHIN"}, {19, "P TCHIN"}, {36, "P PZ"}, {50, "Z TCHIN PZ"}, {65, "W"},
};

void Put(char* slot, const char* text) {
  size_t n = std::strlen(text);
  // Longer text is cut to leave room for the terminating zero.
  if (n >= kPrmSlotBytes) n = kPrmSlotBytes - 1;
  std::memcpy(slot, text, n);
  slot[n] = 0;
}

// A step code that names no step shows as "?" and the code, which no step name
// looks like.
void StepName(char* slot, uint8_t code) {
  // Code 13 gives row 11, "AB"; code 11 maps to 255 and falls through to the "?" form. Codes of 16
  // and up get 255 without reading the table.
  uint8_t row = code < kStepCodes ? PrmTblB10B[code].n : 255;
  if (row < kStepNames) {
    Put(slot, PrmListB10B[row]);
    return;
  }
  slot[0] = '?';
  b2s(slot + 1, &code, 0);
}

void ProgramTypeName(char* slot, uint8_t code) {
  for (const ProgramType& pt : kProgramTypes)
    if (pt.code == code) return Put(slot, pt.name);
}

// The final 0 given to the converters selects the ordinary digits, where displays.cpp passes 0x80
// for the fonts' second set. Formats 6 to 9 treat every non-zero byte alike.
void Render(char* slot, uint8_t format, const uint8_t* p) {
  switch (format) {
    case 1: return b2s(slot, p, 0);
    case 2: return d2s(slot, p, 0);
    case 3: return f2s(slot, p, 0);
    case 4: return c2s(slot, p, 0);
    case 5: return StepName(slot, *p);
    case 6: return Put(slot, TxtB10[*p ? 1 : 0]);
    case 7: return Put(slot, *p ? "\xF1" : "\xF0");   // ticked / empty box of SMALL
    case 8: return Put(slot, *p ? "in" : "mm");
    case 9: return Put(slot, *p ? "HDAPT" : "HTPAD");
    case 10: return ProgramTypeName(slot, *p);
    default: return;
  }
}
}  // namespace

void prm2s(const prm* tbl, uint8_t n) {
  for (uint8_t i = 0; i < n; ++i) {
    const prm& r = tbl[i];
    // A new format needs this upper limit raised as well as a case in Render. Values are read
    // through the pointer at each call, so a change such as CycleRow's to DATA1.T1 shows only if
    // made beforehand.
    if (r.b >= 1 && r.b <= 10 && r.n < kPrmSlots && r.p) Render(PrmV[r.n], r.b, r.p);
  }
}
