// The machine records and the panel and link state.
//
// The six records are byte images of what the M74 controller sends, copied in
// unchanged by the record intake: multi-byte numbers stay big-endian and are
// decoded only where a screen shows them (ldd, ldt in ui/util.h). The layouts
// are part of the wire format; every member's offset and width is checked at
// compile time in records.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

struct Data1Rec {            // "U": parameters of the active grinding program
  uint8_t OSA[3];
  uint8_t UCP[3];
  uint8_t X0[3];             // grinding allowance plus safety, thousandths
  uint8_t T1;                // spark-out at X1 (or its number of strokes)
  uint8_t T2;
  uint8_t FV[3];             // final workpiece diameter, thousandths
  uint8_t T3;
  uint8_t PD;
  uint8_t F1[2];
  uint8_t F2[2];
  uint8_t F3[2];
  uint8_t F4[2];
  uint8_t X1[3];
  uint8_t X2[3];
  uint8_t T4;
  uint8_t X3[3];
  uint8_t REC;
  uint8_t UVR;
  uint8_t AXIA;
  uint8_t ORZ1;
  uint8_t ORZ2;
  uint8_t ORZ3;
  uint8_t OOT1;
  uint8_t OOT2;
  uint8_t OOT3;
  uint8_t LUNP2[3];
  uint8_t OFFS[3];
  uint8_t XSAC[3];
};

struct Data2Rec {            // "V": image of the controller's parameter memory
  uint8_t EEPROM[75];
};

struct Data3Rec {            // every frame "U" to "X": the machine status
  uint8_t ZOSX[3];
  uint8_t XOSX[3];
  uint8_t LKON[3];
  uint8_t PKON[3];
  uint8_t HYDR;
  uint8_t LUSTUL[3];
  uint8_t PUSTUL[3];
  uint8_t LUOROV[3];
  uint8_t PUOROV[3];
  uint8_t UCTAX[3];
  uint8_t XABS[3];
  uint8_t VABS[3];
  uint8_t OVRD;
  uint8_t ERROD;             // 0 none, 1..99 error, 100 + k warning k
  uint8_t REZIM;             // the mode: selects the screen
  uint8_t PROGRAM;
  uint8_t TCH_STAV;
  uint8_t AUT_STAV;
  uint8_t PARAMETR;
  uint8_t ZSTAV;
  uint8_t XOSA[3];
  uint8_t ZOSA[3];
  uint8_t TLAC;
  uint8_t BITY;
  uint8_t TYP_PGM;
  uint8_t UVRATE;
  uint8_t TIMEUVL;
  uint8_t TIMEUVP;
  uint8_t VAR[3];
  uint8_t LCD1[16];
  uint8_t LCD2[16];
};

struct Data4Rec {            // "W": controller memory and a group program
  uint8_t XRAM[33];
  uint8_t HRDL;
  uint8_t PHRDL;
  uint8_t THRDL[10];
  uint8_t B_POINT[3];
  uint8_t SPEED_HRDL;
  uint8_t DAP[3];
};

struct Data5Rec {            // "X": controller memory and the dressing parameters
  uint8_t XRAM[33];
  uint8_t ABI;
  uint8_t KAUD;
  uint8_t NXD;
  uint8_t NXK;
  uint8_t ABI1;
  uint8_t KAUD1;
  uint8_t NXD1;
  uint8_t ABI2;
  uint8_t KAUD2;
  uint8_t NXD2;
  uint8_t BACK_O;
  uint8_t ABT;
  uint8_t DUMMY[7];
};

struct Data6Rec {            // "Y": configuration bytes
  uint8_t KOLEC;
  uint8_t OSAZ;
  uint8_t SERIAL;
  uint8_t KOTOUC;
  uint8_t ZPUVR;
  uint8_t PX_MER;
  uint8_t AX_MER;
  uint8_t XPALCE;
};

extern Data1Rec DATA1;
extern Data2Rec DATA2;
extern Data3Rec DATA3;
extern Data4Rec DATA4;
extern Data5Rec DATA5;
extern Data6Rec DATA6;

// Record sizes, index 0..5 for DATA1..DATA6; the only place the intake learns them.
constexpr int kRecords = 6;
extern const uint8_t LEN[kRecords];

// The record images as bytes, index 0..5 for DATA1..DATA6.
uint8_t* RecordBytes(int record);

// Panel state.
extern int16_t Fn1, Fn2, Fn3, Fn4;   // 1 while the key is held
extern uint8_t Prep;                 // selector switch, 0..4
extern uint8_t bflag;                // blink phase, 0x00 or 0xFF

// Link state.
extern int16_t tmr;                  // ticks until the next full panel report
extern uint8_t wdog;                 // ticks left before the link counts as lost
extern uint8_t ComErr;               // 1: no good frame for 90 ticks (or none yet)
extern uint8_t LCDOn;                // diagnostic line on
// Bit r set: record r (0..5 for DATA1..DATA6) has arrived whole in a frame
// since start, so that its image holds the controller's values and not the
// zeros of power-on (DATA2, the parameter memory, comes in "V" frames alone).
extern uint8_t RecordsIn;

// Puts records, panel and link state back to their power-on values
// (all records zero). Tests and tools call it; the program starts that way.
void ResetRecords();

// The member tables by name, for tools that set or show members (the
// controller simulator, the render tool).
enum class MemberKind : uint8_t {
  Byte,      // unsigned decimal
  Flags,     // bits, written in hex
  Word,      // 16-bit big-endian
  Int24,     // 24-bit two's complement, an integer
  Dec24,     // 24-bit two's complement in thousandths: written with three decimals
  Text,      // character codes
  Block,     // raw bytes
};

struct RecordMember {
  const char* name;
  uint8_t record;   // 0..5 for DATA1..DATA6
  uint8_t offset;
  uint8_t width;
  MemberKind kind;
};

extern const RecordMember kRecordMembers[];
extern const size_t kRecordMemberCount;

// The member called `name` in record `record` (0..5), or in any record when
// `record` is -1 (the first match: DATA3 before the others). nullptr when none.
const RecordMember* FindMember(const char* name, int record = -1);

// Sets a member from its written form, for the tools: `name` is a member name,
// optionally with a byte index ("EEPROM[5]", "THRDL[3]", "LCD1[0]") that sets
// that one byte; it may be qualified with its record ("DATA4.XRAM"). Values:
// Dec24 a decimal with up to three decimals ("-12.345"); Int24, Word and Byte
// an integer, decimal or 0x-hex; Flags the same (usually 0x-hex); Text up to 16
// characters, padded with blanks; Block (or an indexed byte) one byte value.
// False, with a message in `err`, for an unknown name, a value out of the
// member's range or a malformed value; nothing is changed then.
bool SetMember(const char* name, const char* value, char* err, size_t errcap);
