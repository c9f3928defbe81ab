// The controller link: the frame receiver (the receive "interrupt" Com), the
// record intake and the panel report of the main loop, and the tick handler.
#include "link/com.h"

#include <cstring>

#include "core/records.h"
#include "platform/serial.h"
#include "platform/tick.h"

uint8_t dbuf1[256];
uint8_t dbuf2[258];
uint8_t comtmr = 2;
int16_t comsts;
uint32_t ComFrames;

namespace {
constexpr uint8_t kStart = 0xAA;
constexpr uint8_t kTypeFirst = 'U', kTypeLast = 'Z';
constexpr uint8_t kWatchdogTicks = 90;
constexpr uint8_t kByteTimeoutTicks = 2;   // a frame dies after two silent ticks
constexpr int16_t kReportTicks = 55;       // a full report about every 3 s
constexpr uint8_t kBlinkTicks = 9;         // reload: the phase turns every 10th tick

enum State : int16_t { kWaitStart, kWaitType, kWaitLength, kReceiving };

uint8_t msg, len, ptr, chksum;
TickHandler OldTickHandler;

// The last reported panel; out of range at start so that everything is reported.
constexpr uint8_t kUnreported = 0xFF;
uint8_t _Prep = kUnreported;
int16_t _Fn1 = -1, _Fn2 = -1, _Fn3 = -1, _Fn4 = -1;
int16_t _Fn4Sent = -1;   // F4 as reported; _Fn4 is F4 as last looked at (F3 + F4 is not reported)
uint8_t btmr;
uint32_t opens_seen;   // the line's open count when the reports were last started over

// Panel reports: full report, key pressed, key released.
constexpr uint8_t kFullReport = 0x0F, kKeyDown = 0x6C, kKeyUp = 0x4C;
// Key numbers follow the controller's panel, not the PC keys.
constexpr uint8_t kKeyF1 = 0x00, kKeyF4 = 0x01, kKeyF3 = 0x02, kKeyF2 = 0x03;

void Accept() {
  wdog = kWatchdogTicks;
  dbuf2[0] = msg;
  dbuf2[1] = len;
  std::memcpy(dbuf2 + 2, dbuf1, sizeof dbuf1);
  ComErr = 0;
  ++ComFrames;
}

// Copies `count` bytes of the good frame's data, from `from` on, into a record.
// The counts come from the size table; they are held to the record and to the
// 256 data bytes, so no size table can make the copy run outside either.
int CopyRecord(int record, int from, const uint8_t* sizes) {
  int count = sizes[record];
  if (count > LEN[record]) count = LEN[record];
  if (from + count > 256) count = from < 256 ? 256 - from : 0;
  if (count > 0) std::memcpy(RecordBytes(record), dbuf2 + 2 + from, static_cast<size_t>(count));
  if (count == LEN[record]) RecordsIn |= static_cast<uint8_t>(1u << record);
  return from + sizes[record];
}

// Which record comes first in a frame of each type; DATA3 follows for U..X.
struct FrameRecords {
  uint8_t type;
  int8_t first;
  bool status;
};
constexpr FrameRecords kFrames[] = {
    {'U', 0, true}, {'V', 1, true}, {'W', 3, true}, {'X', 4, true}, {'Y', 5, false},
};

uint8_t StatusByte() {
  return static_cast<uint8_t>((Prep + 1) | (Fn3 ? 0x10 : 0) | (Fn2 ? 0x20 : 0) | (Fn4 ? 0x40 : 0) |
                              (Fn1 ? 0x80 : 0));
}

// A report is two bytes back to back, sent whole or not at all (the
// controller has no start byte to find the next one by). True when it went out.
bool Report(uint8_t a, uint8_t b) {
  const uint8_t report[] = {a, b};
  return SerialSend(report, sizeof report);
}

// A line opened anew (a replugged adapter, a line given up and reopened) may
// have lost any report sent on the one before, in the driver or on its way:
// the reports start over as at power-on, the full report and then every
// key's state. F4 while F3 is held stays the display's own.
void StartOverOnNewLine() {
  if (SerialOpens() == opens_seen) return;
  opens_seen = SerialOpens();
  _Prep = kUnreported;
  _Fn1 = _Fn2 = _Fn3 = -1;
  if (!Fn3) _Fn4Sent = -1;
}

// Reports a change of one key; true when it tried (one report per pass). A
// report that could not go out leaves the change to be reported again.
bool KeyChange(int16_t fn, int16_t& last, uint8_t key, bool up) {
  if (fn == last || !up) return false;
  if (Report(fn ? kKeyDown : kKeyUp, key)) last = fn;
  return true;
}
}  // namespace

void InitCOM(int com) {
  comsts = kWaitStart;
  SerialOpen(com);
  SerialSetHandler(Com);
  SerialSetBytesToGo(ComBytesToGo);
  OldTickHandler = TickSetHandler(Timer);
}

void CloseCOM() {
  TickSetHandler(OldTickHandler);
  SerialSetBytesToGo(nullptr);
  SerialSetHandler(nullptr);
  SerialClose();
}

void Com(uint8_t b) {
  comtmr = kByteTimeoutTicks;
  switch (comsts) {
    case kWaitStart:
      if (b == kStart) {
        chksum = kStart;
        comsts = kWaitType;
      }
      break;
    case kWaitType:
      if (b >= kTypeFirst && b <= kTypeLast) {
        msg = b;
        chksum = static_cast<uint8_t>(chksum + b);
        comsts = kWaitLength;
      } else {
        comsts = kWaitStart;   // 0xAA here too: no frame starts on a type byte
      }
      break;
    case kWaitLength:
      len = b;
      ptr = 0;
      chksum = static_cast<uint8_t>(chksum + b);
      comsts = kReceiving;
      break;
    default:
      chksum = static_cast<uint8_t>(chksum + b);
      if (ptr < len) {
        dbuf1[ptr++] = b;   // ptr < len <= 255: always inside dbuf1
      } else {
        if (chksum == 0) Accept();
        comsts = kWaitStart;
      }
      break;
  }
}

// The data bytes still missing and the checksum.
int ComBytesToGo() { return comsts == kReceiving && ptr <= len ? len - ptr + 1 : 0; }

void RecvSts(const uint8_t* sizes) {
  for (const FrameRecords& f : kFrames) {
    if (dbuf2[0] != f.type) continue;
    int next = CopyRecord(f.first, 0, sizes);
    if (f.status) CopyRecord(2, next, sizes);
  }
  if (wdog == 0) ComErr = 1;
}

void SendSts() {
  // While the line is down nothing is sent: the full report is owed, and the
  // keys keep their last reported state, so that the first passes on the line
  // again send the full report and then the keys that changed meanwhile.
  bool up = SerialUp();
  if (!up) _Prep = kUnreported;
  if (up) StartOverOnNewLine();
  if (up && (Prep != _Prep || tmr == 0)) {
    tmr = kReportTicks;
    _Prep = Report(kFullReport, StatusByte()) ? Prep : kUnreported;
    return;
  }
  if (KeyChange(Fn1, _Fn1, kKeyF1, up)) return;
  if (KeyChange(Fn2, _Fn2, kKeyF2, up)) return;
  if (KeyChange(Fn3, _Fn3, kKeyF3, up)) return;
  if (Fn4 != _Fn4) {
    _Fn4 = Fn4;
    if (Fn3) {
      // F4 while F3 is held is the display's own: it switches the diagnostic
      // line and is not reported.
      if (Fn4) LCDOn = LCDOn == 0 ? 1 : 0;
      _Fn4Sent = Fn4;
      return;
    }
  }
  if (up && Fn4 != _Fn4Sent && Report(Fn4 ? kKeyDown : kKeyUp, kKeyF4)) _Fn4Sent = Fn4;
}

bool send(uint8_t d) { return SerialSend(d); }

bool ReportDue() {
  return SerialUp() && (SerialOpens() != opens_seen || Prep != _Prep || tmr == 0 || Fn1 != _Fn1 ||
                        Fn2 != _Fn2 || Fn3 != _Fn3 || Fn4 != _Fn4 || Fn4 != _Fn4Sent);
}

void Timer() {
  if (tmr != 0) --tmr;
  if (btmr != 0) {
    --btmr;
  } else {
    btmr = kBlinkTicks;
    bflag = static_cast<uint8_t>(~bflag);
  }
  if (wdog != 0) --wdog;
  if (comtmr != 0) {
    --comtmr;
  } else {
    comsts = kWaitStart;
    comtmr = kByteTimeoutTicks;
  }
  if (OldTickHandler) OldTickHandler();
}

// Each counter runs down by one a tick: the ticks before the one that does
// something are quiet.
int ComQuietTicks(bool blink) {
  if (OldTickHandler) return 0;
  int quiet = kQuietTicksMax;
  auto before = [&quiet](int ticks) {
    if (ticks < quiet) quiet = ticks;
  };
  if (tmr > 0) before(tmr - 1);                      // the tick that makes it 0 owes a report
  if (wdog > 0) before(wdog - 1);                    // the tick that makes it 0 loses the link
  if (comsts != kWaitStart) before(comtmr);          // the tick after it reaches 0 drops the frame
  if (blink) before(btmr);                           // the tick after it reaches 0 turns the phase
  return quiet;
}

void ResetCom() {
  comsts = kWaitStart;
  comtmr = kByteTimeoutTicks;
  msg = len = ptr = chksum = 0;
  ComFrames = 0;
  std::memset(dbuf1, 0, sizeof dbuf1);
  std::memset(dbuf2, 0, sizeof dbuf2);
  OldTickHandler = nullptr;
  _Prep = kUnreported;
  _Fn1 = _Fn2 = _Fn3 = _Fn4 = _Fn4Sent = -1;
  btmr = 0;
}
