// The records, the panel and link globals, and the member tables.
#include "core/records.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// RecordBytes hands these structs out as plain byte images, which is why the asserts below pin
// down every offset, width and total.
Data1Rec DATA1;
Data2Rec DATA2;
Data3Rec DATA3;
Data4Rec DATA4;
Data5Rec DATA5;
Data6Rec DATA6;

// Bytes in each record, counted from 0: LEN[2] is the 89 of DATA3. ResetRecords clears by these
// lengths and AppPass passes them to RecvSts, so a record that changes size needs its entry here
// changed too.
const uint8_t LEN[kRecords] = {52, 75, 89, 52, 52, 8};

int16_t Fn1, Fn2, Fn3, Fn4;
// The switch position, 0 to 4: AppPass stops at both ends, and LoadCfg takes no larger byte from
// the settings file.
uint8_t Prep;
uint8_t bflag;
int16_t tmr;
uint8_t wdog;
uint8_t ComErr;
uint8_t LCDOn;
uint8_t RecordsIn;

// Every member as the controller lays it out: record (1..6), name, offset,
// width, how tools write it. DATA3 comes first so that a name shared by two
// records is found in the status record first.
#define M74_MEMBERS(M) \
  M(3, ZOSX, 0, 3, Dec24) \
  M(3, XOSX, 3, 3, Dec24) \
  M(3, LKON, 6, 3, Dec24) \
  M(3, PKON, 9, 3, Dec24) \
  M(3, HYDR, 12, 1, Flags) \
  M(3, LUSTUL, 13, 3, Dec24) \
  M(3, PUSTUL, 16, 3, Dec24) \
  M(3, LUOROV, 19, 3, Dec24) \
  M(3, PUOROV, 22, 3, Dec24) \
  M(3, UCTAX, 25, 3, Dec24) \
  M(3, XABS, 28, 3, Dec24) \
  M(3, VABS, 31, 3, Dec24) \
  M(3, OVRD, 34, 1, Byte) \
  M(3, ERROD, 35, 1, Byte) \
  M(3, REZIM, 36, 1, Byte) \
  M(3, PROGRAM, 37, 1, Byte) \
  M(3, TCH_STAV, 38, 1, Byte) \
  M(3, AUT_STAV, 39, 1, Byte) \
  M(3, PARAMETR, 40, 1, Byte) \
  M(3, ZSTAV, 41, 1, Byte) \
  M(3, XOSA, 42, 3, Dec24) \
  M(3, ZOSA, 45, 3, Dec24) \
  M(3, TLAC, 48, 1, Flags) \
  M(3, BITY, 49, 1, Flags) \
  M(3, TYP_PGM, 50, 1, Byte) \
  M(3, UVRATE, 51, 1, Flags) \
  M(3, TIMEUVL, 52, 1, Byte) \
  M(3, TIMEUVP, 53, 1, Byte) \
  M(3, VAR, 54, 3, Dec24) \
  M(3, LCD1, 57, 16, Text) \
  M(3, LCD2, 73, 16, Text) \
  M(1, OSA, 0, 3, Dec24) \
  M(1, UCP, 3, 3, Dec24) \
  M(1, X0, 6, 3, Dec24) \
  M(1, T1, 9, 1, Byte) \
  M(1, T2, 10, 1, Byte) \
  M(1, FV, 11, 3, Dec24) \
  M(1, T3, 14, 1, Byte) \
  M(1, PD, 15, 1, Byte) \
  M(1, F1, 16, 2, Word) \
  M(1, F2, 18, 2, Word) \
  M(1, F3, 20, 2, Word) \
  M(1, F4, 22, 2, Word) \
  M(1, X1, 24, 3, Dec24) \
  M(1, X2, 27, 3, Dec24) \
  M(1, T4, 30, 1, Byte) \
  M(1, X3, 31, 3, Dec24) \
  M(1, REC, 34, 1, Byte) \
  M(1, UVR, 35, 1, Byte) \
  M(1, AXIA, 36, 1, Byte) \
  M(1, ORZ1, 37, 1, Byte) \
  M(1, ORZ2, 38, 1, Byte) \
  M(1, ORZ3, 39, 1, Byte) \
  M(1, OOT1, 40, 1, Byte) \
  M(1, OOT2, 41, 1, Byte) \
  M(1, OOT3, 42, 1, Byte) \
  M(1, LUNP2, 43, 3, Dec24) \
  M(1, OFFS, 46, 3, Int24) \
  M(1, XSAC, 49, 3, Dec24) \
  M(2, EEPROM, 0, 75, Block) \
  M(4, XRAM, 0, 33, Block) \
  M(4, HRDL, 33, 1, Byte) \
  M(4, PHRDL, 34, 1, Byte) \
  M(4, THRDL, 35, 10, Block) \
  M(4, B_POINT, 45, 3, Dec24) \
  M(4, SPEED_HRDL, 48, 1, Byte) \
  M(4, DAP, 49, 3, Dec24) \
  M(5, XRAM, 0, 33, Block) \
  M(5, ABI, 33, 1, Byte) \
  M(5, KAUD, 34, 1, Byte) \
  M(5, NXD, 35, 1, Byte) \
  M(5, NXK, 36, 1, Byte) \
  M(5, ABI1, 37, 1, Byte) \
  M(5, KAUD1, 38, 1, Byte) \
  M(5, NXD1, 39, 1, Byte) \
  M(5, ABI2, 40, 1, Byte) \
  M(5, KAUD2, 41, 1, Byte) \
  M(5, NXD2, 42, 1, Byte) \
  M(5, BACK_O, 43, 1, Byte) \
  M(5, ABT, 44, 1, Byte) \
  M(5, DUMMY, 45, 7, Block) \
  M(6, KOLEC, 0, 1, Byte) \
  M(6, OSAZ, 1, 1, Byte) \
  M(6, SERIAL, 2, 1, Byte) \
  M(6, KOTOUC, 3, 1, Byte) \
  M(6, ZPUVR, 4, 1, Byte) \
  M(6, PX_MER, 5, 1, Byte) \
  M(6, AX_MER, 6, 1, Byte) \
  M(6, XPALCE, 7, 1, Byte)

using Rec1 = Data1Rec;
using Rec2 = Data2Rec;
using Rec3 = Data3Rec;
using Rec4 = Data4Rec;
using Rec5 = Data5Rec;
using Rec6 = Data6Rec;

// The wire layout, member by member.
#define M74_CHECK(r, n, o, w, k)                                            \
  static_assert(offsetof(Rec##r, n) == (o), "offset of " #n " in DATA" #r); \
  static_assert(sizeof(Rec##r::n) == (w), "width of " #n " in DATA" #r);
// Two asserts for each member, so that a moved or resized field stops the build instead of
// shifting the ones behind it.
M74_MEMBERS(M74_CHECK)
#undef M74_CHECK

static_assert(sizeof(Data1Rec) == 52 && sizeof(Data2Rec) == 75 && sizeof(Data3Rec) == 89);
// The totals catch what the member checks cannot: padding or an unlisted field at the end of a
// record. In DATA4 the last member, DAP, begins at 49 and takes 3 bytes, which gives 52.
static_assert(sizeof(Data4Rec) == 52 && sizeof(Data5Rec) == 52 && sizeof(Data6Rec) == 8);

// The list counts records from 1, the code from 0: M(3, OVRD, 34, 1, Byte) becomes {"OVRD", 2, 34,
// 1, MemberKind::Byte}.
#define M74_ENTRY(r, n, o, w, k) {#n, (r) - 1, (o), (w), MemberKind::k},
const RecordMember kRecordMembers[] = {M74_MEMBERS(M74_ENTRY)};
#undef M74_ENTRY
const size_t kRecordMemberCount = sizeof kRecordMembers / sizeof kRecordMembers[0];

// The number counts from 0, so DATA1 is record 0; outside the table the result is null. The
// pointer leads to the global record itself, so a write through it takes effect at once.
uint8_t* RecordBytes(int record) {
  static uint8_t* const images[kRecords] = {
      reinterpret_cast<uint8_t*>(&DATA1), reinterpret_cast<uint8_t*>(&DATA2),
      reinterpret_cast<uint8_t*>(&DATA3), reinterpret_cast<uint8_t*>(&DATA4),
      reinterpret_cast<uint8_t*>(&DATA5), reinterpret_cast<uint8_t*>(&DATA6)};
  return record >= 0 && record < kRecords ? images[record] : nullptr;
}

// Text members end up as zero bytes here, not as the blanks SetMember pads with. Prep is cleared
// as well, so a position read by LoadCfg before this call is lost.
void ResetRecords() {
  for (int r = 0; r < kRecords; ++r) std::memset(RecordBytes(r), 0, LEN[r]);
  Fn1 = Fn2 = Fn3 = Fn4 = 0;
  Prep = 0;
  bflag = 0;
  tmr = 0;
  wdog = 0;
  ComErr = 0;
  LCDOn = 0;
  RecordsIn = 0;
}

// A negative record searches all of them and the first match in list order wins: a bare XRAM is
// the one in DATA4, and the one in DATA5 needs its record given. Case matters.
const RecordMember* FindMember(const char* name, int record) {
  for (const RecordMember& m : kRecordMembers)
    if ((record < 0 || m.record == record) && std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

namespace {
// Returns false in every case, so that a caller can report and give up in one statement.
bool Fail(char* err, size_t cap, const char* what, const char* name) {
  std::snprintf(err, cap, "%s: %s", name, what);
  return false;
}

// An integer, decimal or 0x-hex, with an optional sign; the whole text.
bool ParseInt(const char* v, long long* out) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  // Looks past the sign only to find the prefix; strtoll still starts at v and reads the sign
  // itself. "-0x10" gives -16, and "010" gives ten.
  const char* digits = v + (*v == '-' || *v == '+');
  int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;   // never octal
  long long n = std::strtoll(v, &end, base);
  // Refuses empty text, trailing characters and a bare "0x", where strtoll stops at the x.
  if (end == v || *end != 0 || errno == ERANGE) return false;
  *out = n;
  return true;
}

// A decimal with up to three decimals, in thousandths.
bool ParseThousandths(const char* v, long long* out) {
  // Works in integers, so no decimal is rounded. "-1.5" gives whole 1 and frac 5 with one digit;
  // the padding makes frac 500, and the result is -1500.
  const char* p = v;
  // Kept apart from the number, because in "-0.5" the whole part is 0 and cannot carry the sign.
  bool neg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // A digit must come before the point: ".5" is refused, while "5." passes as 5000.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long whole = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    whole = whole * 10 + (*p - '0');
    // Stops a long row of digits before it can overflow; the member's real range is checked in
    // SetMember.
    if (whole > 100000000) return false;
  }
  long long frac = 0;
  int digits = 0;
  if (*p == '.') {
    for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) {
      // A fourth decimal is refused, even a zero, rather than cut off.
      if (digits == 3) return false;
      frac = frac * 10 + (*p - '0');
    }
  }
  if (*p != 0) return false;
  for (; digits < 3; ++digits) frac *= 10;
  *out = (neg ? -1 : 1) * (whole * 1000 + frac);
  return true;
}

// Fills from the last byte back, negative numbers in two's complement: -1500 in three bytes is FF
// FA 24. Higher bits are dropped, so callers check the range first.
void StoreBigEndian(uint8_t* dst, int width, long long v) {
  for (int i = width - 1; i >= 0; --i, v >>= 8) dst[i] = static_cast<uint8_t>(v & 0xFF);
}
}  // namespace

// Takes NAME or NAME[index], optionally behind DATA1. to DATA6., and writes straight into the
// global record. Each value is checked before the first byte is stored, so a refused one leaves
// the record as it was.
bool SetMember(const char* name, const char* value, char* err, size_t errcap) {
  char base[32];
  const char* dot = std::strchr(name, '.');
  int record = -1;
  // Exactly one digit may stand between DATA and the dot. Any other prefix stays part of the name,
  // which then matches no member.
  if (dot && std::strncmp(name, "DATA", 4) == 0 && dot - name == 5 && name[4] >= '1' && name[4] <= '6') {
    record = name[4] - '1';
    name = dot + 1;
  }
  size_t len = std::strcspn(name, "[");
  if (len == 0 || len >= sizeof base) return Fail(err, errcap, "unknown member", name);
  std::memcpy(base, name, len);
  base[len] = 0;
  const RecordMember* m = FindMember(base, record);
  if (!m) return Fail(err, errcap, "unknown member", name);
  uint8_t* dst = RecordBytes(m->record) + m->offset;

  // The indexed form sets one raw byte in a member of whatever kind: XABS[0] is the high byte of
  // its big-endian number.
  if (name[len] == '[') {
    long long index = 0, v = 0;
    char idx[16];
    const char* close = std::strchr(name + len, ']');
    // The length of the text between the brackets: in THRDL[9] len is 5 and the bracket closes at
    // 7, which leaves 1.
    size_t n = close ? static_cast<size_t>(close - name - len - 1) : 0;
    if (!close || close[1] != 0 || n == 0 || n >= sizeof idx) return Fail(err, errcap, "malformed index", name);
    std::memcpy(idx, name + len + 1, n);
    idx[n] = 0;
    if (!ParseInt(idx, &index) || index < 0 || index >= m->width) return Fail(err, errcap, "index out of range", name);
    if (!ParseInt(value, &v) || v < 0 || v > 255) return Fail(err, errcap, "byte value out of range 0..255", name);
    dst[index] = static_cast<uint8_t>(v);
    return true;
  }

  long long v = 0;
  switch (m->kind) {
    case MemberKind::Text: {
      size_t n = std::strlen(value);
      // A text that fills the member is stored without a terminating zero; a shorter one is padded
      // with blanks.
      if (n > m->width) return Fail(err, errcap, "text longer than 16 characters", name);
      std::memset(dst, ' ', m->width);
      std::memcpy(dst, value, n);
      return true;
    }
    // Stored in thousandths: "12.5" becomes 12500, the bytes 00 30 D4. The limits are those of a
    // signed 24-bit number.
    case MemberKind::Dec24:
      if (!ParseThousandths(value, &v)) return Fail(err, errcap, "not a decimal with up to three decimals", name);
      if (v < -8388608 || v > 8388607) return Fail(err, errcap, "out of range -8388.608..8388.607", name);
      StoreBigEndian(dst, 3, v);
      return true;
    // As wide as Dec24 but not scaled: "12" is stored as 12, not 12000.
    case MemberKind::Int24:
      if (!ParseInt(value, &v)) return Fail(err, errcap, "not an integer", name);
      if (v < -8388608 || v > 8388607) return Fail(err, errcap, "out of range -8388608..8388607", name);
      StoreBigEndian(dst, 3, v);
      return true;
    case MemberKind::Word:
      if (!ParseInt(value, &v) || v < 0 || v > 65535) return Fail(err, errcap, "out of range 0..65535", name);
      StoreBigEndian(dst, 2, v);
      return true;
    case MemberKind::Byte:
    case MemberKind::Flags:
      if (!ParseInt(value, &v) || v < 0 || v > 255) return Fail(err, errcap, "out of range 0..255", name);
      *dst = static_cast<uint8_t>(v);
      return true;
    case MemberKind::Block:
      return Fail(err, errcap, "a block is set a byte at a time: NAME[index]=value", name);
  }
  // Each case above returns, so only a kind without a case gets here.
  return Fail(err, errcap, "unknown member", name);
}
