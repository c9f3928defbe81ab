// The snapshot, its events and their JSON.
#include "mqtt/state.h"

#include <cstdio>
#include <iterator>

#include "core/records.h"
#include "core/shared.h"
#include "mqtt/json.h"
#include "ui/msg.h"
#include "ui/util.h"

namespace {

// ERROD: 0 nothing, 1..99 an error, 100 + k warning k.
constexpr uint8_t kFirstWarning = 100;
constexpr uint8_t kTlacVabs = 0x40;   // TLAC bit 6: the second X window shows V, not A
constexpr uint8_t kDataChanged = 0x01;   // BITY bit 0: the notice
constexpr uint8_t kNoticeText = 0;        // its entry in the error texts
constexpr uint8_t kModeVariable = 8;     // its first window shows VAR, not the held X
constexpr int kParamsRecord = 1;          // DATA2, the controller's parameter memory
constexpr size_t kUnitByte = 24;          // P17 in it: 0 millimetres, else inches

struct ScreenEntry {
  uint8_t mode;
  const char* name;
};

// The screens the controller's mode byte selects.
constexpr ScreenEntry kScreens[] = {
    {0, "manual operation"},
    {1, "wheel dressing"},
    {2, "plunge touch cycle"},
    {3, "program menu"},
    {4, "plunge touch setting"},
    {5, "setup counter"},
    {6, "longitudinal cycle running"},
    {8, "variable setting"},
    {9, "longitudinal touch cycle"},
    {10, "longitudinal touch setting"},
    {11, "diamond adjustment"},
    {12, "start"},
    {14, "group program setting"},
    {16, "group program running"},
    {21, "plunge cycle running"},
    {22, "diagnostic mode"},
    {26, "plunge setting"},
    {27, "plunge cycle"},
    {28, "plunge parameters"},
    {29, "start"},
    {31, "longitudinal parameters"},
    {32, "longitudinal cycle"},
    {33, "longitudinal setting"},
    {34, "position cycle"},
    {35, "position setting"},
    {38, "dressing parameters"},
    {255, "start-up"},
};
constexpr char kUnknownScreen[] = "unknown mode";

// ERROD 99 is still an error and 100 is already warning 0. TakeState asks this only while the
// notice bit is clear.
MsgKind KindOf(uint8_t code) {
  if (code == 0) return MsgKind::None;
  return code < kFirstWarning ? MsgKind::Error : MsgKind::Warning;
}

// By MsgKind; any other value of its byte reads as the first.
const char* const kKindNames[] = {"none", "error", "warning", "notice"};
const char* KindName(MsgKind k) {
  const auto i = static_cast<size_t>(k);
  return kKindNames[i < std::size(kKindNames) ? i : 0];
}

// Same order as the Fn1 to Fn4 pointers in TakeState. A key event carries the index into this
// table, so the two orders must change together.
const char* const kKeyNames[kPanelKeys] = {"F1", "F2", "F3", "F4"};

// An event beyond `cap` is dropped and `n` stays at `cap`, so the earliest events are the ones
// kept.
void Add(MqttEvent* out, size_t cap, size_t& n, const MqttEvent& ev) {
  if (n < cap) out[n++] = ev;
}

constexpr size_t kStampBytes = 64;   // "2026-12-24T04:06:05.826Z" with room for any year
void Stamp(JsonOut& j, const timespec& t) {
  // UTC through gmtime_r, which fills the caller's own `tm` instead of a static one shared between
  // threads. The milliseconds are cut, not rounded: 826999999 ns gives .826, so the fraction
  // cannot reach 1000.
  tm utc;
  time_t secs = t.tv_sec;
  gmtime_r(&secs, &utc);
  char text[kStampBytes];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                t.tv_nsec / 1000000);
  JsonKey(j, "time");
  JsonUtf8(j, text);
}

// The message as kind, code (the notice has none) and text, the members of a
// state's "message" and of a message event.
constexpr size_t kScratchBytes = 32;
void MessageMembers(JsonOut& j, MsgKind kind, uint8_t code) {
  // MessageText may return a pointer into this buffer, so it has to live until the text is written
  // below. The longest text built there, "WARNING 255", takes 12 bytes with its end.
  char scratch[kScratchBytes];
  JsonKey(j, "kind");
  JsonUtf8(j, KindName(kind));
  if (kind != MsgKind::Notice) {
    JsonKey(j, "code");
    JsonInt(j, code);
  }
  JsonKey(j, "text");
  JsonKamenicky(j, MessageText(kind, code, scratch, sizeof scratch));
}

}  // namespace

void TakeState(MqttState* out) {
  MqttState& st = *out;
  st.mode = DATA3.REZIM;
  st.program = DATA3.PROGRAM;
  st.linkLost = ComErr != 0;
  st.sw = Prep;
  const int16_t* const keys[kPanelKeys] = {&Fn1, &Fn2, &Fn3, &Fn4};
  for (int k = 0; k < kPanelKeys; ++k) st.keys[k] = *keys[k] != 0;
  // The notice outranks ERROD. Its code is set to 0, so that an ERROD changing underneath a notice
  // does not look like a new message to StateEvents, which compares codes as well as kinds.
  const bool notice = DATA3.BITY & kDataChanged;
  st.msg = notice ? MsgKind::Notice : KindOf(DATA3.ERROD);
  st.code = notice ? 0 : DATA3.ERROD;
  st.var = DATA3.REZIM == kModeVariable;
  // One field serves both windows: in mode 8 it holds VAR, otherwise X. `st.var` has to travel
  // with it, since it is what tells a reader which of the two the number is.
  st.x = st.var ? ldt(DATA3.VAR) : X;
  const bool v = DATA3.TLAC & kTlacVabs;
  // 24-bit values: the difference always fits 32 bits.
  st.a = ldt(DATA3.XOSX) - ldt(v ? DATA3.VABS : DATA3.XABS);
  st.z = ldt(DATA3.ZOSA);
  // Bit 1 of RecordsIn marks DATA2 as received. Until then the unit stays unknown, because a zero
  // byte in the parameter memory would otherwise read as millimetres.
  if (RecordsIn & (1u << kParamsRecord))
    st.unit = DATA2.EEPROM[kUnitByte] ? AxisUnit::Inch : AxisUnit::Millimetre;
  else
    st.unit = AxisUnit::Unknown;
}

// Mode 26 gives "SCR_1A.BMP". The name depends on the mode alone, so two screenshots of one mode
// share it. Taking the array by reference lets sizeof see its real size.
void ShotFileName(uint8_t mode, char (&out)[kShotNameBytes]) {
  std::snprintf(out, sizeof out, "SCR_%02X.BMP", mode);
}

// Null for an unknown unit is what makes SparkplugBirth leave out the engUnit property.
const char* AxisUnitText(AxisUnit unit) {
  switch (unit) {
    case AxisUnit::Millimetre: return "mm";
    case AxisUnit::Inch: return "in";
    default: return nullptr;
  }
}

// Compares two snapshots and gives all events the same `time`. A change of mode, program, axes or
// unit alone yields no event. There are at most four events plus one per key: one for the link,
// two for the message and one for the switch.
size_t StateEvents(const MqttState& before, const MqttState& now, const timespec& time,
                   MqttEvent* out, size_t cap) {
  size_t n = 0;
  if (before.linkLost != now.linkLost)
    Add(out, cap, n, {time, EventKind::Link, MsgKind::None, 0, 0, now.linkLost});
  // A message replaced by another gives two events, the old one ending before the new one begins.
  // From error 5 to warning 100: error 5 with active false, then warning 100 with active true.
  if (before.msg != now.msg || before.code != now.code) {
    if (before.msg != MsgKind::None)
      Add(out, cap, n, {time, EventKind::Message, before.msg, before.code, 0, false});
    if (now.msg != MsgKind::None)
      Add(out, cap, n, {time, EventKind::Message, now.msg, now.code, 0, true});
  }
  for (uint8_t k = 0; k < kPanelKeys; ++k)
    if (before.keys[k] != now.keys[k])
      Add(out, cap, n, {time, EventKind::Key, MsgKind::None, k, 0, now.keys[k]});
  if (before.sw != now.sw)
    Add(out, cap, n, {time, EventKind::Switch, MsgKind::None, now.sw, before.sw, false});
  return n;
}

// Never null: a mode missing from the table, such as 7, gets the fallback text.
const char* ScreenName(uint8_t mode) {
  for (const ScreenEntry& e : kScreens)
    if (e.mode == mode) return e.name;
  return kUnknownScreen;
}

// As the strip shows it: the texts of the tables, empty ones included (codes
// 10 to 19 give a red strip without a word); a code beyond them reads as the
// word and the number.
const char* MessageText(MsgKind kind, uint8_t code, char* scratch, size_t cap) {
  if (kind == MsgKind::Notice) return ErrMsg[kNoticeText];
  if (kind == MsgKind::Error && code < std::size(ErrMsg)) return ErrMsg[code];
  // Wraps to a huge number for codes below 100, which is harmless because the test below also
  // demands a code of at least 100. Code 103 gives entry 3.
  unsigned k = static_cast<unsigned>(code) - kFirstWarning;
  if (kind == MsgKind::Warning && code >= kFirstWarning && k < std::size(WarnMsg)) return WarnMsg[k];
  // Prints the full code, not the table index: a warning 150 without an entry reads "WARNING 150".
  // The result then lives in `scratch`, so it is valid only as long as the caller's buffer.
  std::snprintf(scratch, cap, "%s %u", kind == MsgKind::Error ? "ERROR" : "WARNING", code);
  return scratch;
}

namespace {

// The message's number, after its time.
void Seq(JsonOut& j, uint32_t seq) {
  JsonKey(j, "seq");
  JsonInt(j, static_cast<long>(seq));
}

// Writes the members without the outer braces, so that StateJson and StampedStateJson can share
// them.
void StateMembers(JsonOut& j, const MqttState& st) {
  JsonKey(j, "mode");
  JsonInt(j, st.mode);
  JsonKey(j, "screen");
  JsonUtf8(j, ScreenName(st.mode));
  JsonKey(j, "program");
  JsonInt(j, st.program);
  JsonKey(j, "link");
  JsonUtf8(j, st.linkLost ? "lost" : "ok");
  JsonKey(j, "switch");
  JsonInt(j, st.sw);
  JsonKey(j, "keys");
  JsonRaw(j, "[");
  for (int k = 0; k < kPanelKeys; ++k) {
    if (k) JsonRaw(j, ",");
    JsonBool(j, st.keys[k]);
  }
  JsonRaw(j, "]");
  JsonKey(j, "message");
  // No message is a JSON null, not an object of kind "none".
  if (st.msg == MsgKind::None) {
    JsonRaw(j, "null");
  } else {
    JsonRaw(j, "{");
    MessageMembers(j, st.msg, st.code);
    JsonRaw(j, "}");
  }
  // The key's name changes with the mode: a reader finds either "var" or "x", never both.
  JsonKey(j, st.var ? "var" : "x");
  JsonMilli(j, st.x);
  JsonKey(j, "z");
  JsonMilli(j, st.z);
  JsonKey(j, "a");
  JsonMilli(j, st.a);
}

// Relies on Screenshot being the last kind: one added after it would be refused until this bound
// moves.
bool KnownEvent(const MqttEvent& ev) {
  return static_cast<uint8_t>(ev.kind) <= static_cast<uint8_t>(EventKind::Screenshot);
}

// The switch has no default, so callers check KnownEvent first; otherwise "event" would be left
// without a value.
void EventMembers(JsonOut& j, const MqttEvent& ev) {
  JsonKey(j, "event");
  switch (ev.kind) {
    case EventKind::Message:
      JsonUtf8(j, "message");
      MessageMembers(j, ev.msg, ev.value);
      JsonKey(j, "active");
      JsonBool(j, ev.on);
      break;
    case EventKind::Link:
      JsonUtf8(j, "link");
      JsonKey(j, "link");
      JsonUtf8(j, ev.on ? "lost" : "ok");
      break;
    case EventKind::Key:
      JsonUtf8(j, "key");
      JsonKey(j, "key");
      // The remainder keeps the index inside the table whatever the byte holds.
      JsonUtf8(j, kKeyNames[ev.value % kPanelKeys]);
      JsonKey(j, "pressed");
      JsonBool(j, ev.on);
      break;
    case EventKind::Switch:
      JsonUtf8(j, "switch");
      JsonKey(j, "switch");
      JsonInt(j, ev.value);
      JsonKey(j, "from");
      JsonInt(j, ev.from);
      break;
    case EventKind::Screenshot: {
      char name[kShotNameBytes];
      // The event carries only the mode; the file name is rebuilt from it.
      ShotFileName(ev.value, name);
      JsonUtf8(j, "screenshot");
      JsonKey(j, "file");
      JsonUtf8(j, name);
      break;
    }
  }
}

}  // namespace

// Without time or number, equal states give identical text.
bool StateJson(const MqttState& st, char* buf, size_t cap) {
  JsonOut j{buf, cap};
  JsonRaw(j, "{");
  StateMembers(j, st);
  JsonRaw(j, "}");
  return JsonEnd(j);
}

bool StampedStateJson(const MqttState& st, const timespec& time, uint32_t seq, char* buf, size_t cap) {
  JsonOut j{buf, cap};
  JsonRaw(j, "{");
  Stamp(j, time);
  Seq(j, seq);
  StateMembers(j, st);
  JsonRaw(j, "}");
  return JsonEnd(j);
}

// An event of no known kind has no text, and is never sent.
bool EventJson(const MqttEvent& ev, char* buf, size_t cap) {
  // Tested before anything is written, so `buf` is left untouched for an unknown kind.
  if (!KnownEvent(ev)) return false;
  JsonOut j{buf, cap};
  JsonRaw(j, "{");
  Stamp(j, ev.time);
  EventMembers(j, ev);
  JsonRaw(j, "}");
  return JsonEnd(j);
}

bool NumberedEventJson(const MqttEvent& ev, uint32_t seq, char* buf, size_t cap) {
  if (!KnownEvent(ev)) return false;
  JsonOut j{buf, cap};
  JsonRaw(j, "{");
  Stamp(j, ev.time);
  // The number follows the time here as in StampedStateJson; the rest matches EventJson.
  Seq(j, seq);
  EventMembers(j, ev);
  JsonRaw(j, "}");
  return JsonEnd(j);
}
