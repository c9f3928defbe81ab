// Every mode drawn from records at the ends of their ranges: whatever the
// controller sends, no screen reads or writes outside its tables and buffers
// (the sanitizer build turns any such access into a failure).
#include <gtest/gtest.h>

#include <cstring>

#include "core/records.h"
#include "screens/screen.h"

namespace {

// Every 24-bit member of the status and program records at one end.
void Extremes(bool high) {
  for (size_t i = 0; i < kRecordMemberCount; ++i) {
    const RecordMember& m = kRecordMembers[i];
    if (m.width != 3) continue;
    uint8_t* p = RecordBytes(m.record) + m.offset;
    p[0] = high ? 0x7F : 0x80;
    p[1] = p[2] = high ? 0xFF : 0x00;
  }
}

// The selected parameter just inside and beyond the 16- and 64-row tables;
// the cycle states the screens treat specially.
constexpr uint8_t kParametr[] = {0, 15, 16, 63, 64, 255};
constexpr uint8_t kAutStav[] = {0, 2, 4, 0xFF};
constexpr uint8_t kFills[] = {0x00, 0x7F, 0x80, 0xFF};

TEST(SweepTest, EveryModeDrawsFromExtremeRecords) {
  for (int rezim = 0; rezim < 256; ++rezim) {
    // 4 fills x 2 ends x 2 LCDOn: every PARAMETR and cycle state comes round.
    for (int k = 0; k < 16; ++k) {
      ResetRecords();
      InitScr();
      const uint8_t fill = kFills[k % 4];
      for (int r = 0; r < kRecords; ++r) std::memset(RecordBytes(r), fill, LEN[r]);
      Extremes(k / 4 % 2 == 1);
      DATA3.REZIM = static_cast<uint8_t>(rezim);
      DATA3.PARAMETR = kParametr[(rezim + k) % 6];
      DATA3.AUT_STAV = kAutStav[(rezim + k / 2) % 4];
      LCDOn = static_cast<uint8_t>(k / 8);
      bflag = fill;
      Screen();
      Screen();   // with the lists' scroll positions the first pass left
    }
  }
}
}  // namespace
