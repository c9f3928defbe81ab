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

}  // namespace
