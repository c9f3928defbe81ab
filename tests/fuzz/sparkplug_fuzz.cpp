// The Sparkplug B node's two ends: a node command as a broker may pass any
// bytes on (the whole input, read as the display reads an NCMD), and the
// birth and data payloads of two states made from the input's first bytes,
// which must always fit the publisher's buffer. Besides the sanitizers it
// checks that a rebirth is only asked by a command that holds one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>   // memmem

#include "fuzz_count.h"
#include "mqtt/sparkplug.h"

namespace {
constexpr int kKinds = 4;   // MsgKind's values

struct Reader {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
};

MqttState State(Reader& in) {
  MqttState st;
  st.mode = in.Byte();
  st.program = in.Byte();
  const uint8_t flags = in.Byte();
  st.linkLost = flags & 1;
  st.var = flags & 2;
  for (int k = 0; k < kPanelKeys; ++k) st.keys[k] = flags & (4 << k);
  st.unit = static_cast<AxisUnit>(flags >> 6);   // 3: no unit of the three
  st.sw = in.Byte();
  st.msg = static_cast<MsgKind>(in.Byte() % kKinds);
  st.code = in.Byte();
  st.x = in.Word();
  st.z = in.Word();
  st.a = in.Word();
  return st;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sparkplug fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzx::CountAs("sparkplug", "commands read");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzx::CountOne();
  const bool asked = SparkplugRebirthAsked(data, size);
  Check(!asked || memmem(data, size, kRebirthMetric, sizeof kRebirthMetric - 1), "a rebirth from nowhere");
  Reader in{data, size, 0};
  const MqttState before = State(in), now = State(in);
  static uint8_t buf[kSparkplugPayloadBytes];
  size_t len = 0;
  const timespec t{static_cast<time_t>(in.Word() & 0x7fffffff), 0};
  size_t birth = 0;
  Check(SparkplugBirth(now, t, in.Byte(), 1, 0, buf, sizeof buf, &birth), "a birth that does not fit");
  // Data hold some of the birth's metrics, or none (states that differ only
  // where no metric looks): never more than the birth, never for one state.
  if (SparkplugData(before, now, t, 1, 1, buf, sizeof buf, &len)) Check(len <= birth, "data beyond the birth");
  Check(!SparkplugData(now, now, t, 1, 1, buf, sizeof buf, &len), "data without a change");
  Check(SparkplugDeath(in.Byte(), 1, buf, sizeof buf, &len), "a death that does not fit");
  SparkplugShot shot{};
  ShotFileName(in.Byte(), shot.file);
  shot.ms = static_cast<uint32_t>(in.Word());
  Check(SparkplugScreenshot(shot, 1, 2, buf, sizeof buf, &len), "a screenshot that does not fit");
  Check(SparkplugBirth(now, t, 0, 1, 0, buf, sizeof buf, &len, &shot), "a birth with a screenshot that does not fit");
  return 0;
}
