// What the publisher reports: a snapshot of the display's state, taken on the
// main loop once per pass, the events found by comparing two snapshots, and
// both written as JSON.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr int kPanelKeys = 4;
constexpr size_t kShotNameBytes = 16;   // "SCR_%02X.BMP"

// What the message strip shows of the controller's: nothing, an error or a
// warning (ERROD), or the notice that data or axis positions may have been
// changed (BITY bit 0), which stands before any error.
enum class MsgKind : uint8_t { None, Error, Warning, Notice };

// The unit of the axis values: the controller's parameter P17 (byte 24 of
// its parameter memory, DATA2), which the parameter list shows as "mm" or
// "in"; unknown until a "V" frame has brought that memory.
enum class AxisUnit : uint8_t { Unknown, Millimetre, Inch };

struct MqttState {
  uint8_t mode = 0;           // REZIM
  uint8_t program = 0;
  bool linkLost = false;
  uint8_t sw = 0;             // selector switch, 0..4
  bool keys[kPanelKeys] = {};
  MsgKind msg = MsgKind::None;
  uint8_t code = 0;           // ERROD while msg is an error or a warning
  bool var = false;           // mode 8: the first window shows VAR, and `x` holds it
  int32_t x = 0, z = 0, a = 0;   // thousandths, as the axis windows show them
  AxisUnit unit = AxisUnit::Unknown;
  bool operator==(const MqttState&) const = default;
};

enum class EventKind : uint8_t { Message, Link, Key, Switch, Screenshot };

struct MqttEvent {
  timespec time;
  EventKind kind;
  MsgKind msg;     // Message: which one
  uint8_t value;   // Message: its code; Key: 0..3; Switch: the new position; Screenshot: the mode
  uint8_t from;    // Switch: the old position
  bool on;         // Message: appeared; Link: lost; Key: pressed
};

// The state of this pass, from the records, the panel and the link.
void TakeState(MqttState* out);

// The events that lead from `before` to `now`, at most `cap`, in the order
// the operator meets them: the link first (the strip tells of it before any
// message), the message cleared before the next one appears.
size_t StateEvents(const MqttState& before, const MqttState& now, const timespec& time,
                   MqttEvent* out, size_t cap);

// "mm" or "in", as the parameter list writes the unit; nullptr while it is
// unknown (or for any other value of its byte).
const char* AxisUnitText(AxisUnit unit);

// The file name of a screenshot of the screen of `mode`, "SCR_%02X.BMP".
void ShotFileName(uint8_t mode, char (&out)[kShotNameBytes]);

// The short name of the screen a mode selects.
const char* ScreenName(uint8_t mode);

// The message strip's text for the notice, an error (1..99) or a warning
// (100 and up) code, Kamenicky; codes 10 to 19 have an empty one.
const char* MessageText(MsgKind kind, uint8_t code, char* scratch, size_t cap);

// The JSON texts; false when they do not fit `cap`.
bool StateJson(const MqttState& st, char* buf, size_t cap);
bool EventJson(const MqttEvent& ev, char* buf, size_t cap);

// As published: the state with the time the record that changed it arrived,
// and both with the message's number in the display's run (shared by the
// state and the events, from 0 at the start).
bool StampedStateJson(const MqttState& st, const timespec& time, uint32_t seq, char* buf, size_t cap);
bool NumberedEventJson(const MqttEvent& ev, uint32_t seq, char* buf, size_t cap);
