// The Sparkplug B payloads on their own: what a node command must be to ask
// for a rebirth, whatever bytes a broker passes on, and the payloads that
// always fit their buffer.
#include <gtest/gtest.h>

#include <string>

#include "mqtt/sparkplug.h"

namespace {

// A metric of a command, in protobuf's wire format by hand: its name, its
// datatype and a value field (tag byte and bytes).
std::string MetricBytes(const std::string& name, uint8_t datatype, const std::string& value) {
  std::string m = "\x0a" + std::string(1, static_cast<char>(name.size())) + name;
  m += "\x20" + std::string(1, static_cast<char>(datatype)) + value;
  return "\x12" + std::string(1, static_cast<char>(m.size())) + m;
}
const std::string kTrue = std::string("\x70\x01", 2), kFalse = std::string("\x70\x00", 2);

bool Asked(const std::string& bytes) { return SparkplugRebirthAsked(bytes.data(), bytes.size()); }

TEST(SparkplugCommand, OnlyARebirthOfTheBooleanTrueAsksForOne) {
  const std::string rebirth = MetricBytes(kRebirthMetric, 11, kTrue);
  struct Case {
    std::string bytes;
    bool asked;
    const char* what;
  } cases[] = {
      {rebirth, true, "the rebirth"},
      {"\x08\x01" + rebirth + "\x18\x05", true, "with a time stamp and a seq"},
      {MetricBytes("Node Control/Reboot", 11, kTrue) + rebirth, true, "beside another command"},
      {MetricBytes(kRebirthMetric, 11, kFalse), false, "false"},
      {MetricBytes(kRebirthMetric, 12, "\x7a\x04true"), false, "a string"},
      {MetricBytes(kRebirthMetric, 3, "\x50\x01"), false, "a number"},
      {MetricBytes("Node Control/Rebirth ", 11, kTrue), false, "another name"},
      {rebirth.substr(0, rebirth.size() - 1), false, "cut short"},
      {"\x12\x7f" + rebirth.substr(2), false, "a length beyond the end"},
      {"\x12\xff\xff\xff\xff\x0f", false, "a length of 4 GiB"},
      {std::string(1, '\x0f'), false, "a reserved wire type"},
      {"", false, "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(Asked(c.bytes), c.asked) << c.what;
  EXPECT_FALSE(SparkplugRebirthAsked(nullptr, 0));
}

// A command that would need more memory than the decoder's arena, or that is
// longer than any command, is not read: nothing is allocated for it.
TEST(SparkplugCommand, ACommandTooBigIsNotRead) {
  const std::string rebirth = MetricBytes(kRebirthMetric, 11, kTrue);
  std::string many;
  while (many.size() + 2 + rebirth.size() <= kSparkplugCommandBytes) many += std::string("\x12\x00", 2);
  EXPECT_FALSE(Asked(many + rebirth)) << "thousands of empty metrics";
  std::string padded = rebirth + std::string("\x2a\x80\x20", 3) + std::string(kSparkplugCommandBytes, 'x');
  EXPECT_FALSE(Asked(padded)) << "longer than a command";
}

TEST(SparkplugPayloads, TheyFitAndDataHoldOnlyWhatChanged) {
  MqttState a, b;
  a.msg = b.msg = MsgKind::Error;
  a.code = 42;   // among the longest texts
  b.code = 42;
  uint8_t buf[kSparkplugPayloadBytes];
  size_t len = 0, birth = 0;
  const timespec t{1, 0};
  ASSERT_TRUE(SparkplugBirth(a, t, 255, 1000, 0, buf, sizeof buf, &birth));
  EXPECT_LT(birth, sizeof buf / 2) << "room to spare";
  EXPECT_FALSE(SparkplugBirth(a, t, 255, 1000, 0, buf, birth - 1, &len)) << "one byte short";
  EXPECT_FALSE(SparkplugData(a, b, t, 1000, 1, buf, sizeof buf, &len)) << "nothing changed";
  b.keys[2] = true;
  ASSERT_TRUE(SparkplugData(a, b, t, 1000, 1, buf, sizeof buf, &len));
  const std::string data(reinterpret_cast<char*>(buf), len);
  EXPECT_NE(data.find("keys/F3"), std::string::npos);
  EXPECT_EQ(data.find("keys/F2"), std::string::npos);
  EXPECT_EQ(data.find("message"), std::string::npos);
  ASSERT_TRUE(SparkplugDeath(7, 1000, buf, sizeof buf, &len));
  EXPECT_NE(std::string(reinterpret_cast<char*>(buf), len).find(kBdSeqMetric), std::string::npos);
  EXPECT_EQ(SparkplugMetricCount(), 16u);
  EXPECT_STREQ(SparkplugMetric(SparkplugMetricCount()).name, "");
}

// seq counts every message of a session 0 to 255 and then starts at 0 again;
// so does bdSeq with the connections.
TEST(SparkplugSeq, CountsTo255ThenStartsAgain) {
  struct Case {
    uint8_t seq, next;
  } cases[] = {{0, 1}, {1, 2}, {127, 128}, {128, 129}, {254, 255}, {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(SparkplugNextSeq(c.seq), c.next) << int(c.seq);
  // 256 messages run through every value once and come back to the first.
  bool seen[256] = {};
  uint8_t seq = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_FALSE(seen[seq]) << int(seq) << " twice";
    seen[seq] = true;
    seq = SparkplugNextSeq(seq);
  }
  EXPECT_EQ(seq, 0);
  // The payloads carry it as it is, 255 too.
  uint8_t buf[kSparkplugPayloadBytes];
  size_t len = 0;
  MqttState a, b;
  b.program = 1;
  ASSERT_TRUE(SparkplugData(a, b, {}, 1000, 255, buf, sizeof buf, &len));
  EXPECT_NE(std::string(reinterpret_cast<char*>(buf), len).find(std::string("\x18\xff\x01", 3)), std::string::npos)
      << "seq 255 as a varint";
}

// The bytes of a metric from its name on to the next metric's name (or the
// end of the payload).
std::string MetricPart(const std::string& payload, const std::string& name) {
  const std::string key = "\x0a" + std::string(1, static_cast<char>(name.size())) + name;
  size_t at = payload.find(key);
  if (at == std::string::npos) return "";
  size_t end = payload.find("\x12", at + key.size());
  // the next metric starts with its tag and length, then its name's tag
  while (end != std::string::npos && (end + 2 >= payload.size() || payload[end + 2] != '\x0a'))
    end = payload.find("\x12", end + 1);
  return payload.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The property engUnit of the String "mm" or "in", as packed: the set's key,
// then its value of type String (12) and its text.
std::string EngUnitBytes(const char* unit) {
  return std::string("\x0a\x07" "engUnit" "\x12\x06\x08\x0c\x42\x02") + unit;
}

// The axes carry their unit in the birth once it is known, and only they; a
// data message carries no property; a new unit asks for a new birth.
TEST(SparkplugPayloads, TheAxesCarryTheirUnitInTheBirthOnceItIsKnown) {
  struct Case {
    AxisUnit unit;
    const char* text;   // nullptr: no engUnit at all
  } cases[] = {
      {AxisUnit::Unknown, nullptr},
      {AxisUnit::Millimetre, "mm"},
      {AxisUnit::Inch, "in"},
      {static_cast<AxisUnit>(9), nullptr},
  };
  const char* const axes[] = {"axes/x", "axes/z", "axes/a"};
  uint8_t buf[kSparkplugPayloadBytes];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no unit");
    MqttState st;
    st.unit = c.unit;
    st.x = 1500;
    size_t len = 0;
    ASSERT_TRUE(SparkplugBirth(st, {}, 3, 1000, 0, buf, sizeof buf, &len));
    const std::string birth(reinterpret_cast<char*>(buf), len);
    size_t units = 0;
    for (size_t at = birth.find("engUnit"); at != std::string::npos; at = birth.find("engUnit", at + 1)) ++units;
    EXPECT_EQ(units, c.text ? 3u : 0u);
    for (const char* axis : axes) {
      const std::string part = MetricPart(birth, axis);
      ASSERT_FALSE(part.empty()) << axis;
      if (c.text) {
        EXPECT_NE(part.find(EngUnitBytes(c.text)), std::string::npos) << axis;
      }
    }
    for (size_t i = 0; i < SparkplugMetricCount(); ++i) {
      const std::string name = SparkplugMetric(i).name;
      if (name.rfind("axes/", 0) == 0 && name != "axes/x is VAR") continue;
      EXPECT_EQ(MetricPart(birth, name).find("engUnit"), std::string::npos) << name;
    }
    MqttState moved = st;
    moved.x = 2500;
    ASSERT_TRUE(SparkplugData(st, moved, {}, 1000, 1, buf, sizeof buf, &len));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len).find("engUnit"), std::string::npos);
  }
  // A unit that becomes known, changes or is lost again needs a birth; any
  // other change does not.
  struct Due {
    AxisUnit told, now;
    bool due;
  } dues[] = {
      {AxisUnit::Unknown, AxisUnit::Unknown, false}, {AxisUnit::Unknown, AxisUnit::Millimetre, true},
      {AxisUnit::Millimetre, AxisUnit::Inch, true},  {AxisUnit::Inch, AxisUnit::Inch, false},
      {AxisUnit::Inch, AxisUnit::Unknown, true},
  };
  for (const Due& d : dues) {
    MqttState told, now;
    told.unit = d.told;
    now.unit = d.now;
    now.x = told.x + 1;
    EXPECT_EQ(SparkplugRebirthDue(told, now), d.due) << int(d.told) << " to " << int(d.now);
  }
}

// A screenshot is a data message of its metric alone; the birth holds the
// last one, or an empty name before the first.
TEST(SparkplugPayloads, AScreenshotIsDataOfItsOwnAndTheBirthHoldsTheLast) {
  uint8_t buf[kSparkplugPayloadBytes];
  size_t len = 0;
  SparkplugShot shot{};
  ShotFileName(0x1A, shot.file);
  EXPECT_STREQ(shot.file, "SCR_1A.BMP");
  ShotFileName(0xFF, shot.file);
  EXPECT_STREQ(shot.file, "SCR_FF.BMP");
  shot.ms = 1234567;
  ASSERT_TRUE(SparkplugScreenshot(shot, 2000, 9, buf, sizeof buf, &len));
  const std::string data(reinterpret_cast<char*>(buf), len);
  const std::string metric = MetricPart(data, kScreenshotMetric);
  ASSERT_FALSE(metric.empty()) << "the metric";
  // name, time stamp 1234567 (varint), datatype String, the file's name
  EXPECT_NE(metric.find(std::string("\x18\x87\xad\x4b\x20\x0c\x7a\x0aSCR_FF.BMP")), std::string::npos);
  EXPECT_NE(data.find(std::string("\x18\x09")), std::string::npos) << "seq 9";
  for (size_t i = 0; i < SparkplugMetricCount(); ++i)
    EXPECT_EQ(MetricPart(data, SparkplugMetric(i).name), "") << SparkplugMetric(i).name;
  EXPECT_FALSE(SparkplugScreenshot(shot, 2000, 9, buf, len - 1, &len)) << "one byte short";

  struct Case {
    const SparkplugShot* shot;
    std::string tail;   // the metric after its name: time stamp, datatype, value
  } cases[] = {
      {nullptr, std::string("\x18\xd0\x0f\x20\x0c\x7a\x00", 7)},   // the payload's time, 2000
      {&shot, "\x18\x87\xad\x4b\x20\x0c\x7a\x0aSCR_FF.BMP"},
  };
  for (const Case& c : cases) {
    MqttState st;
    ASSERT_TRUE(SparkplugBirth(st, {}, 1, 2000, 0, buf, sizeof buf, &len, c.shot));
    const std::string birth(reinterpret_cast<char*>(buf), len);
    const std::string part = MetricPart(birth, kScreenshotMetric);
    EXPECT_EQ(part.substr(2 + sizeof kScreenshotMetric - 1), c.tail) << (c.shot ? "the last" : "none yet");
  }
}

}  // namespace
