// The Sparkplug B payloads. The metrics are a table: each reads its value
// from a state snapshot; the birth sends them all, a data message those whose
// value differs from the one sent before. The message structures are static
// and filled anew for each payload, so that nothing is allocated; only the
// publisher thread packs payloads.
#include "mqtt/sparkplug.h"

#include <cstring>
#include <iterator>

#include "mqtt/json.h"
#include "mqtt/sparkplug_b.pb-c.h"

namespace {

using Payload = Org__Eclipse__Tahu__Protobuf__Payload;
using Metric = Org__Eclipse__Tahu__Protobuf__Payload__Metric;
using PropertySet = Org__Eclipse__Tahu__Protobuf__Payload__PropertySet;
using PropertyValue = Org__Eclipse__Tahu__Protobuf__Payload__PropertyValue;

// The Sparkplug datatypes used: those an independent decoder reads back from
// the field every writer uses.
enum Datatype : uint32_t { kInt32 = 3, kInt64 = 4, kDouble = 10, kBoolean = 11, kString = 12 };

constexpr size_t kTextBytes = 256;   // a metric's string value, the message text the longest
constexpr double kThousandths = 1000.0;

// One metric's value, of its datatype: a number, a truth or a text.
struct Value {
  int64_t number = 0;
  double real = 0;
  bool truth = false;
  char text[kTextBytes] = "";
};

struct MetricDef {
  SparkplugMetricInfo info;
  void (*read)(const MqttState&, Value&);
  bool axis = false;   // a length in the controller's unit: the birth gives its engUnit
};

void Text(Value& v, const char* s) {
  std::strncpy(v.text, s, sizeof v.text - 1);
  v.text[sizeof v.text - 1] = 0;
}

const char* const kKinds[] = {"none", "error", "warning", "notice"};
const char* KindText(MsgKind k) {
  const auto i = static_cast<size_t>(k);
  return kKinds[i < std::size(kKinds) ? i : 0];
}

void MessageTextOf(const MqttState& st, Value& v) {
  char scratch[kTextBytes];
  const char* text = st.msg == MsgKind::None ? "" : MessageText(st.msg, st.code, scratch, sizeof scratch);
  if (!Utf8FromKamenicky(text, v.text, sizeof v.text)) v.text[0] = 0;
}

// The state's metrics, in the order of the birth. The axis values are in the
// controller's unit (its parameter P17, in the parameter memory): once that is
// known, the birth gives it as their property engUnit.
constexpr MetricDef kMetrics[] = {
    {{"mode", kInt32}, [](const MqttState& st, Value& v) { v.number = st.mode; }},
    {{"screen", kString}, [](const MqttState& st, Value& v) { Text(v, ScreenName(st.mode)); }},
    {{"program", kInt32}, [](const MqttState& st, Value& v) { v.number = st.program; }},
    {{"link", kString}, [](const MqttState& st, Value& v) { Text(v, st.linkLost ? "lost" : "ok"); }},
    {{"switch", kInt32}, [](const MqttState& st, Value& v) { v.number = st.sw; }},
    {{"keys/F1", kBoolean}, [](const MqttState& st, Value& v) { v.truth = st.keys[0]; }},
    {{"keys/F2", kBoolean}, [](const MqttState& st, Value& v) { v.truth = st.keys[1]; }},
    {{"keys/F3", kBoolean}, [](const MqttState& st, Value& v) { v.truth = st.keys[2]; }},
    {{"keys/F4", kBoolean}, [](const MqttState& st, Value& v) { v.truth = st.keys[3]; }},
    {{"message/kind", kString}, [](const MqttState& st, Value& v) { Text(v, KindText(st.msg)); }},
    {{"message/code", kInt32},
     [](const MqttState& st, Value& v) { v.number = st.msg == MsgKind::Notice ? 0 : st.code; }},
    {{"message/text", kString}, MessageTextOf},
    {{"axes/x", kDouble}, [](const MqttState& st, Value& v) { v.real = st.x / kThousandths; }, true},
    {{"axes/x is VAR", kBoolean}, [](const MqttState& st, Value& v) { v.truth = st.var; }},
    {{"axes/z", kDouble}, [](const MqttState& st, Value& v) { v.real = st.z / kThousandths; }, true},
    {{"axes/a", kDouble}, [](const MqttState& st, Value& v) { v.real = st.a / kThousandths; }, true},
};
constexpr size_t kControlMetrics = 3;   // the last screenshot, bdSeq and the rebirth control
constexpr size_t kMaxMetrics = std::size(kMetrics) + kControlMetrics;

bool Same(uint32_t type, const Value& a, const Value& b) {
  switch (type) {
    case kInt32:
    case kInt64: return a.number == b.number;
    case kDouble: return a.real == b.real;
    case kBoolean: return a.truth == b.truth;
    default: return std::strcmp(a.text, b.text) == 0;
  }
}

// A payload being made, on the stack of the thread that makes it (the
// publisher its births and data, the network thread the deaths of its wills).
struct Making {
  Payload payload;
  Metric metrics[kMaxMetrics];
  Metric* list[kMaxMetrics];
  Value values[kMaxMetrics];
  // A metric's one property, engUnit, when it has it.
  PropertySet sets[kMaxMetrics];
  PropertyValue units[kMaxMetrics];
  PropertyValue* unitList[kMaxMetrics];
  char* unitKey[kMaxMetrics];
};
constexpr char kEngUnit[] = "engUnit";
void Begin(Making& made, uint64_t nowMs) {
  made.payload = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__INIT;
  made.payload.has_timestamp = true;
  made.payload.timestamp = nowMs;
  made.payload.metrics = made.list;
}

// The next metric of the payload, of `value` (kept in the payload's own
// storage until it is packed).
void Add(Making& made, const char* name, uint32_t type, const Value& value, uint64_t timeMs) {
  Payload& p = made.payload;
  const size_t i = p.n_metrics++;
  Metric& m = made.metrics[i];
  m = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__INIT;
  made.values[i] = value;
  m.name = const_cast<char*>(name);   // only read by the packing
  m.has_timestamp = true;
  m.timestamp = timeMs;
  m.has_datatype = true;
  m.datatype = type;
  const Value& v = made.values[i];
  switch (type) {
    case kInt32:
      m.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_INT_VALUE;
      m.int_value = static_cast<uint32_t>(static_cast<int32_t>(v.number));   // two's complement
      break;
    case kInt64:
      m.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_LONG_VALUE;
      m.long_value = static_cast<uint64_t>(v.number);
      break;
    case kDouble:
      m.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_DOUBLE_VALUE;
      m.double_value = v.real;
      break;
    case kBoolean:
      m.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE;
      m.boolean_value = v.truth;
      break;
    default:
      m.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_STRING_VALUE;
      m.string_value = made.values[i].text;
      break;
  }
  made.list[i] = &m;
}

// The last metric added gets the property engUnit of `unit`, a constant text.
void AddUnit(Making& made, const char* unit) {
  const size_t i = made.payload.n_metrics - 1;
  PropertyValue& u = made.units[i];
  u = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__INIT;
  u.has_type = true;
  u.type = kString;
  u.value_case = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE;
  u.string_value = const_cast<char*>(unit);   // only read by the packing
  made.unitList[i] = &u;
  made.unitKey[i] = const_cast<char*>(kEngUnit);
  PropertySet& set = made.sets[i];
  set = ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__PROPERTY_SET__INIT;
  set.n_keys = set.n_values = 1;
  set.keys = &made.unitKey[i];
  set.values = &made.unitList[i];
  made.metrics[i].properties = &set;
}

void AddBdSeq(Making& made, uint64_t bdSeq, uint64_t timeMs) {
  Value v;
  v.number = static_cast<int64_t>(bdSeq);
  Add(made, kBdSeqMetric, kInt64, v, timeMs);
}

bool Pack(Making& made, uint8_t* buf, size_t cap, size_t* len) {
  const size_t need = org__eclipse__tahu__protobuf__payload__get_packed_size(&made.payload);
  if (need > cap) return false;
  *len = org__eclipse__tahu__protobuf__payload__pack(&made.payload, buf);
  return *len == need;
}

void WithSeq(Making& made, uint8_t seq) {
  made.payload.has_seq = true;
  made.payload.seq = seq;
}

// A command is decoded into this arena, the network thread's own; a command
// that needs more than it holds does not decode.
constexpr size_t kArenaBytes = 64 * 1024;
constexpr size_t kArenaAlign = alignof(std::max_align_t);
struct Arena {
  alignas(kArenaAlign) unsigned char bytes[kArenaBytes];
  size_t used;
};
Arena gArena;

void* ArenaAlloc(void* data, size_t n) {
  Arena& a = *static_cast<Arena*>(data);
  const size_t at = (a.used + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
  if (at > kArenaBytes || n > kArenaBytes - at) return nullptr;
  a.used = at + n;
  return a.bytes + at;
}
void ArenaFree(void*, void*) {}   // the whole arena is let go at once

bool IsRebirth(const Metric* m) {
  return m && m->name && std::strcmp(m->name, kRebirthMetric) == 0 &&
         m->value_case == ORG__ECLIPSE__TAHU__PROTOBUF__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE && m->boolean_value;
}

}  // namespace

size_t SparkplugMetricCount() { return std::size(kMetrics); }

SparkplugMetricInfo SparkplugMetric(size_t i) {
  return i < std::size(kMetrics) ? kMetrics[i].info : SparkplugMetricInfo{"", 0};
}

bool SparkplugRebirthDue(const MqttState& told, const MqttState& now) { return told.unit != now.unit; }

uint64_t SparkplugMs(const timespec& t) {
  constexpr uint64_t kMsPerS = 1000, kNsPerMs = 1000000;
  return static_cast<uint64_t>(t.tv_sec) * kMsPerS + static_cast<uint64_t>(t.tv_nsec) / kNsPerMs;
}

bool SparkplugBirth(const MqttState& st, const timespec& changed, uint64_t bdSeq, uint64_t nowMs, uint8_t seq,
                    uint8_t* buf, size_t cap, size_t* len, const SparkplugShot* shot) {
  Making made;
  Begin(made, nowMs);
  WithSeq(made, seq);
  const uint64_t at = SparkplugMs(changed);
  const char* unit = AxisUnitText(st.unit);
  for (const MetricDef& d : kMetrics) {
    Value v;
    d.read(st, v);
    Add(made, d.info.name, d.info.datatype, v, at);
    if (d.axis && unit) AddUnit(made, unit);
  }
  Value file;
  if (shot) Text(file, shot->file);
  Add(made, kScreenshotMetric, kString, file, shot ? shot->ms : nowMs);
  AddBdSeq(made, bdSeq, nowMs);
  Value no;
  Add(made, kRebirthMetric, kBoolean, no, nowMs);
  return Pack(made, buf, cap, len);
}

bool SparkplugData(const MqttState& before, const MqttState& now, const timespec& changed, uint64_t nowMs,
                   uint8_t seq, uint8_t* buf, size_t cap, size_t* len) {
  Making made;
  Begin(made, nowMs);
  WithSeq(made, seq);
  const uint64_t at = SparkplugMs(changed);
  for (const MetricDef& d : kMetrics) {
    Value a, b;
    d.read(before, a);
    d.read(now, b);
    if (!Same(d.info.datatype, a, b)) Add(made, d.info.name, d.info.datatype, b, at);
  }
  return made.payload.n_metrics > 0 && Pack(made, buf, cap, len);
}

bool SparkplugScreenshot(const SparkplugShot& shot, uint64_t nowMs, uint8_t seq, uint8_t* buf, size_t cap,
                         size_t* len) {
  Making made;
  Begin(made, nowMs);
  WithSeq(made, seq);
  Value file;
  Text(file, shot.file);
  Add(made, kScreenshotMetric, kString, file, shot.ms);
  return Pack(made, buf, cap, len);
}

bool SparkplugDeath(uint64_t bdSeq, uint64_t nowMs, uint8_t* buf, size_t cap, size_t* len) {
  Making made;
  Begin(made, nowMs);
  AddBdSeq(made, bdSeq, nowMs);
  return Pack(made, buf, cap, len);
}

bool SparkplugRebirthAsked(const void* payload, size_t len) {
  if (!payload || len > kSparkplugCommandBytes) return false;
  gArena.used = 0;
  ProtobufCAllocator arena{ArenaAlloc, ArenaFree, &gArena};
  Payload* p = org__eclipse__tahu__protobuf__payload__unpack(&arena, len, static_cast<const uint8_t*>(payload));
  if (!p) return false;
  for (size_t i = 0; i < p->n_metrics; ++i)
    if (IsRebirth(p->metrics[i])) return true;
  return false;
}
