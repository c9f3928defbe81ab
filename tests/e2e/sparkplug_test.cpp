// The display as a Sparkplug B edge node against a real mosquitto: every
// payload read back by an independent decoder (the npm package
// sparkplug-payload, tools/sparkplug), and a small host application of the
// test's own that asks for a rebirth and checks the births, their seq and
// their bdSeq, across a reconnection and after the display's death.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "support/broker.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"

namespace {
using Bytes = std::vector<uint8_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
const std::string kTools = M74_SOURCE_DIR "/tools/sparkplug";
const std::string kGroup = "plant", kNode = "press7";
const std::string kTopics = "spBv1.0/" + kGroup + "/";

void Put24(uint8_t* d, int32_t v) {
  d[0] = static_cast<uint8_t>(v >> 16);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v);
}

// A metric as the decoder writes it, up to its time stamp.
std::string Metric(const std::string& name, const std::string& type, const std::string& value) {
  return R"({"value":)" + value + R"(,"type":")" + type + R"(","name":")" + name + R"(","timestamp":)";
}

struct Expected {
  std::string name, type, value;
};

// The state the test gives the display, as its metrics.
const std::vector<Expected> kState = {
    {"mode", "Int32", "26"},
    {"screen", "String", R"("plunge setting")"},
    {"program", "Int32", "3"},
    {"link", "String", R"("ok")"},
    {"switch", "Int32", "0"},
    {"keys/F1", "Boolean", "false"},
    {"keys/F2", "Boolean", "false"},
    {"keys/F3", "Boolean", "false"},
    {"keys/F4", "Boolean", "false"},
    {"message/kind", "String", R"("error")"},
    {"message/code", "Int32", "45"},
    {"message/text", "String", R"("ERROR 45: Objížďka je příliš malá")"},
    {"axes/x", "Double", "12.345"},
    {"axes/x is VAR", "Boolean", "false"},
    {"axes/z", "Double", "-0.25"},
    {"axes/a", "Double", "3.5"},
};

long Number(const std::string& text, const std::string& after) {
  size_t at = text.find(after);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + after.size());
}

// The value of a metric in a decoded payload, as the decoder wrote it, or "".
std::string ValueOf(const std::string& payload, const std::string& name) {
  size_t at = payload.find(R"(","name":")" + name + R"(")");
  if (at == std::string::npos) return "";
  size_t start = payload.rfind(R"({"value":)", at);
  size_t end = payload.rfind(R"(,"type":")", at);
  return start == std::string::npos || end < start ? "" : payload.substr(start + 9, end - start - 9);
}

class Sparkplug : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/sbin/mosquitto", X_OK) != 0) GTEST_SKIP() << "mosquitto is not installed";
    if (access((kTools + "/node_modules/sparkplug-payload").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the npm decoder is not installed (scripts/deps.sh)";
    if (std::system("command -v node > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
    dir_ = TempDir("sparkplug");
    ASSERT_FALSE(dir_.empty());
    for (testx::Pty& p : lines_) {
      ASSERT_TRUE(p.Open());
      int fd = open(p.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) line_ = &p;
      if (fd >= 0) close(fd);
    }
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    Stop(display_, SIGKILL, 2000);
    if (HasFailure()) ADD_FAILURE() << "the display said:\n" << ReadFile(Log());
    Stop(sub_, SIGTERM, 2000);
    StopBroker(broker_);
    if (!x_.display.empty()) StopXvfb(x_);
    RemoveTree(dir_);
  }
  // On SDL's dummy driver, or on the X display `display`.
  void StartDisplay(const std::string& display = "") {
    display_ = Spawn({kProgram},
                     {"M74CLCD_COM1=" + line_->slave(),
                      display.empty() ? "SDL_VIDEODRIVER=dummy" : "DISPLAY=" + display,
                      "M74CLCD_MQTT=127.0.0.1:" + std::to_string(broker_.port), "M74CLCD_MQTT_TOPIC=m74clcd/" + kNode,
                      "M74CLCD_MQTT_FORMAT=sparkplug", "M74CLCD_MQTT_GROUP=" + kGroup},
                     dir_, Log());
    ASSERT_FALSE(line_->Read(2, 5000).empty()) << ReadFile(Log());
  }
  // Every payload of the group, topic and hex, as mosquitto_sub gets them.
  void Listen() {
    sub_ = Spawn({"/usr/bin/mosquitto_sub", "-d", "-h", "127.0.0.1", "-p", std::to_string(broker_.port), "-t",
                  kTopics + "#", "-F", "%t %x"},
                 {}, "", SubLog());
    WaitFor([&] { return ReadFile(SubLog()).find("SUBACK") != std::string::npos; }, 5000);
  }
  // What the decoder makes of every payload so far, one JSON line each.
  std::vector<std::string> Decoded() {
    std::string out = Capture("node " + kTools + "/decode.js < " + SubLog(), 30);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out.substr(at, end - at));
    return lines;
  }
  std::vector<std::string> Of(const std::string& type) {
    std::vector<std::string> out;
    for (const std::string& l : Decoded())
      if (l.find(R"({"topic":")" + kTopics + type + "/" + kNode + R"(")") == 0) out.push_back(l);
    return out;
  }
  bool Have(const std::string& type, size_t n, int ms = 15000) {
    return WaitFor([&] { return Of(type).size() >= n; }, ms);
  }
  // The host application's command, encoded by the npm package.
  void Command(const std::string& payloadJson) {
    std::ofstream(dir_ + "/command.json") << payloadJson;
    std::string cmd = "node " + kTools + "/encode.js \"$(cat " + dir_ + "/command.json)\" > " + dir_ +
                      "/command.bin && mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker_.port) +
                      " -t " + kTopics + "NCMD/" + kNode + " -f " + dir_ + "/command.bin && echo sent";
    ASSERT_EQ(Capture(cmd, 30), "sent\n");
  }
  void Raw(const std::string& bytes) {
    std::ofstream(dir_ + "/raw.bin", std::ios::binary) << bytes;
    ASSERT_EQ(Capture("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker_.port) + " -t " + kTopics + "NCMD/" +
                      kNode + " -f " + dir_ + "/raw.bin && echo sent"),
              "sent\n");
  }
  void Send() { ASSERT_TRUE(line_->Write(StatusFrame())); }
  // The view of a host that applies the birth and then each data message.
  std::string View(const std::string& name) {
    std::string value;
    std::vector<std::string> lines = Decoded();
    for (const std::string& l : lines) {
      if (l.find("/NBIRTH/") != std::string::npos || l.find("/NDATA/") != std::string::npos) {
        std::string v = ValueOf(l, name);
        if (!v.empty()) value = v;
      }
    }
    return value;
  }
  void StartX() {
    x_ = StartXvfb();
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
  }
  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 10); }
  void Focus() {
    std::string id;
    ASSERT_TRUE(WaitFor([&] { return !(id = X("xdotool search --name ^m74clcd$ | head -n 1")).empty(); },
                        10000));
    X("xdotool windowfocus --sync " + id);
  }
  std::string Log() const { return dir_ + "/m74clcd.log"; }
  std::string SubLog() const { return dir_ + "/sub.log"; }

  std::string dir_;
  testx::Pty lines_[4];
  testx::Pty* line_ = nullptr;
  Broker broker_;
  Child display_, sub_;
  Xvfb x_;
};

TEST_F(Sparkplug, BirthDataDeathAndRebirthReadBackByAnIndependentDecoder) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  Listen();
  StartDisplay();
  ASSERT_TRUE(Have("NBIRTH", 1)) << ReadFile(SubLog()) << ReadFile(Log());

  // The birth: seq 0, every metric named, typed and timed, bdSeq, and the
  // rebirth control false.
  std::string birth = Of("NBIRTH")[0];
  EXPECT_EQ(birth.find(R"("error")"), std::string::npos) << birth;
  EXPECT_NE(birth.find(R"(],"seq":0})"), std::string::npos) << birth;
  for (const Expected& m : kState) {
    SCOPED_TRACE(m.name);
    EXPECT_NE(birth.find(R"("type":")" + m.type + R"(","name":")" + m.name + R"(","timestamp":)"), std::string::npos)
        << birth;
  }
  EXPECT_NE(birth.find(Metric("bdSeq", "Int64", "0")), std::string::npos) << birth;
  EXPECT_NE(birth.find(Metric("Node Control/Rebirth", "Boolean", "false")), std::string::npos) << birth;

  // The controller's state arrives: the data messages hold what changed.
  ResetRecords();
  DATA3.REZIM = 26;
  DATA3.PROGRAM = 3;
  DATA3.ERROD = 45;
  Put24(DATA3.XOSA, 12345);
  Put24(DATA3.ZOSA, -250);
  Put24(DATA3.XOSX, 5000);
  Put24(DATA3.XABS, 1500);
  for (int i = 0; i < 3; ++i) Send();
  EXPECT_TRUE(WaitFor([&] { return View("mode") == "26" && View("axes/a") == "3.5"; }, 10000))
      << ReadFile(SubLog());
  for (const Expected& m : kState) EXPECT_EQ(View(m.name), m.value) << m.name;
  std::vector<std::string> data = Of("NDATA");
  ASSERT_FALSE(data.empty());
  long seq = 0;
  for (const std::string& d : data) {
    EXPECT_EQ(Number(d, R"(],"seq":)"), ++seq) << d;
    EXPECT_EQ(ValueOf(d, "keys/F1"), "") << "an unchanged metric is not sent: " << d;
    EXPECT_EQ(ValueOf(d, "bdSeq"), "") << d;
  }

  // Commands that are no rebirth, or no payload at all, change nothing.
  Raw(std::string("\x12\xff\xff\xff\xff\x0f garbage", 14));
  Raw("");
  Command(R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":false}]})");
  Command(R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"String","value":"true"}]})");
  Command(R"({"timestamp":1,"metrics":[{"name":"Node Control/Reboot","type":"Boolean","value":true}]})");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Of("NBIRTH").size(), 1u) << ReadFile(SubLog());
  EXPECT_FALSE(line_->Read(2, 3000).empty()) << "the display runs on";

  // The host asks for a rebirth: a new birth, seq 0 and the same bdSeq, with
  // the display's state as it is now; the next data message has seq 1.
  Command(R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})");
  ASSERT_TRUE(Have("NBIRTH", 2)) << ReadFile(SubLog());
  std::string rebirth = Of("NBIRTH")[1];
  EXPECT_NE(rebirth.find(R"(],"seq":0})"), std::string::npos) << rebirth;
  EXPECT_EQ(ValueOf(rebirth, "bdSeq"), "0") << rebirth;
  for (const Expected& m : kState) EXPECT_EQ(ValueOf(rebirth, m.name), m.value) << m.name << " in " << rebirth;
  const size_t before = Of("NDATA").size();
  DATA3.PROGRAM = 4;
  Send();
  ASSERT_TRUE(Have("NDATA", before + 1)) << ReadFile(SubLog());
  std::string next = Of("NDATA").back();
  EXPECT_EQ(Number(next, R"(],"seq":)"), 1) << next;
  EXPECT_EQ(ValueOf(next, "program"), "4") << next;

  // The broker restarts: the new connection's birth has a new bdSeq, and
  // the death that follows the display's end has the same.
  const int port = broker_.port;
  Stop(sub_, SIGTERM, 2000);
  StopBroker(broker_);
  std::remove(SubLog().c_str());
  broker_ = StartBroker(dir_, port);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  Listen();
  ASSERT_TRUE(Have("NBIRTH", 1, 40000)) << ReadFile(Log());
  std::string reborn = Of("NBIRTH")[0];
  const std::string bdSeq = ValueOf(reborn, "bdSeq");
  EXPECT_NE(bdSeq, "0") << reborn;
  EXPECT_NE(reborn.find(R"(],"seq":0})"), std::string::npos) << reborn;
  EXPECT_EQ(ValueOf(reborn, "program"), "4") << reborn;
  Stop(display_, SIGKILL, 2000);
  ASSERT_TRUE(Have("NDEATH", 1)) << ReadFile(SubLog());
  std::string death = Of("NDEATH")[0];
  EXPECT_EQ(ValueOf(death, "bdSeq"), bdSeq) << death;
  EXPECT_EQ(death.find(R"("seq")"), std::string::npos) << "a death has no seq: " << death;
}

// The axes' unit is the controller's parameter P17, which comes with the
// parameter memory: until it has come the axes carry no engUnit; when it
// comes, and when it changes, a new birth gives it to the three axes (seq 0,
// the same bdSeq), and the data messages carry values alone.
TEST_F(Sparkplug, TheAxesUnitComesWithTheParameterMemoryInANewBirth) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  Listen();
  StartDisplay();
  ASSERT_TRUE(Have("NBIRTH", 1)) << ReadFile(SubLog()) << ReadFile(Log());
  ResetRecords();
  DATA3.REZIM = 26;
  Put24(DATA3.ZOSA, -250);
  for (int i = 0; i < 3; ++i) Send();
  ASSERT_TRUE(WaitFor([&] { return View("axes/z") == "-0.25"; }, 10000)) << ReadFile(SubLog());
  EXPECT_EQ(Of("NBIRTH").size(), 1u) << "no unit yet, no new birth";
  for (const std::string& l : Decoded()) EXPECT_EQ(l.find("engUnit"), std::string::npos) << l;

  const std::string axes[] = {"axes/x", "axes/z", "axes/a"};
  struct Case {
    uint8_t p17;
    const char* unit;
  } cases[] = {{0, "mm"}, {1, "in"}};
  size_t births = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    DATA2.EEPROM[24] = c.p17;
    ASSERT_TRUE(line_->Write(ParameterFrame()));
    ASSERT_TRUE(Have("NBIRTH", ++births)) << ReadFile(SubLog());
    const std::string birth = Of("NBIRTH").back();
    EXPECT_NE(birth.find(R"(],"seq":0})"), std::string::npos) << birth;
    EXPECT_EQ(ValueOf(birth, "bdSeq"), "0") << birth;
    EXPECT_EQ(ValueOf(birth, "axes/z"), "-0.25") << birth;
    const std::string property = R"("properties":{"engUnit":{"value":")" + std::string(c.unit) + R"(","type":"String"}})";
    size_t found = 0;
    for (size_t at = birth.find(property); at != std::string::npos; at = birth.find(property, at + 1)) ++found;
    EXPECT_EQ(found, 3u) << birth;
    for (const std::string& axis : axes) {
      // The property closes the axis's own metric, after its time stamp.
      const std::string head = R"("type":"Double","name":")" + axis + R"(","timestamp":)";
      size_t at = birth.find(head);
      ASSERT_NE(at, std::string::npos) << axis << " in " << birth;
      at = birth.find_first_not_of("0123456789", at + head.size());
      EXPECT_EQ(birth.compare(at, property.size() + 2, "," + property + "}"), 0) << axis << " in " << birth;
    }
    // The same memory again changes nothing; a moved axis is data, without
    // its unit.
    ASSERT_TRUE(line_->Write(ParameterFrame()));
    const size_t data = Of("NDATA").size();
    Put24(DATA3.ZOSA, -250 - static_cast<int32_t>(births));
    Send();
    ASSERT_TRUE(Have("NDATA", data + 1)) << ReadFile(SubLog());
    const std::string next = Of("NDATA").back();
    EXPECT_EQ(next.find("engUnit"), std::string::npos) << next;
    EXPECT_EQ(Number(next, R"(],"seq":)"), 1) << next;
    EXPECT_EQ(Of("NBIRTH").size(), births);
    Put24(DATA3.ZOSA, -250);
    Send();
    ASSERT_TRUE(WaitFor([&] { return View("axes/z") == "-0.25"; }, 10000)) << ReadFile(SubLog());
  }
}

// A screenshot is data of its own: the metric Events/Screenshot alone, its
// value the file's name, its time stamp the moment it was saved, with the next
// seq; the birth holds it too, empty until the first one, then the last.
TEST_F(Sparkplug, AScreenshotIsDataOfItsOwnAndTheBirthHoldsTheLast) {
  StartX();
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  Listen();
  StartDisplay(x_.display);
  Focus();
  ASSERT_TRUE(Have("NBIRTH", 1)) << ReadFile(SubLog()) << ReadFile(Log());
  EXPECT_EQ(ValueOf(Of("NBIRTH")[0], "Events/Screenshot"), R"("")") << Of("NBIRTH")[0];
  EXPECT_NE(Of("NBIRTH")[0].find(R"("type":"String","name":"Events/Screenshot","timestamp":)"), std::string::npos);
  ResetRecords();
  DATA3.REZIM = 26;
  Send();
  ASSERT_TRUE(WaitFor([&] { return View("mode") == "26"; }, 10000)) << ReadFile(SubLog());
  // A screenshot that cannot be written (a folder holds its name) is not
  // told of.
  const std::string shot = dir_ + "/SCR_1A.BMP";
  ASSERT_EQ(mkdir(shot.c_str(), 0755), 0);
  X("xdotool key F5");
  X("xdotool keydown F3");
  ASSERT_TRUE(WaitFor([&] { return View("keys/F3") == "true"; }, 10000)) << ReadFile(SubLog());
  X("xdotool keyup F3");
  ASSERT_TRUE(WaitFor([&] { return View("keys/F3") == "false"; }, 10000)) << ReadFile(SubLog());
  for (const std::string& l : Of("NDATA")) EXPECT_EQ(ValueOf(l, "Events/Screenshot"), "") << l;
  ASSERT_EQ(rmdir(shot.c_str()), 0);
  // Two of the same screen are two messages, though the name is the same.
  for (int n = 1; n <= 2; ++n) {
    const size_t data = Of("NDATA").size();
    const long before = Number(Of("NDATA").back(), R"(],"seq":)");
    X("xdotool key F5");
    ASSERT_TRUE(Have("NDATA", data + 1)) << ReadFile(SubLog()) << ReadFile(Log());
    const std::string d = Of("NDATA").back();
    EXPECT_EQ(ValueOf(d, "Events/Screenshot"), R"("SCR_1A.BMP")") << d;
    EXPECT_EQ(d.find("keys/"), std::string::npos) << "the screenshot alone: " << d;
    EXPECT_EQ(Number(d, R"(],"seq":)"), before + 1) << d;
    EXPECT_GT(Number(d, R"("name":"Events/Screenshot","timestamp":)"), 0) << d;
  }
  EXPECT_EQ(access(shot.c_str(), R_OK), 0) << "the file is there";
  // A rebirth repeats the last screenshot.
  Command(R"({"timestamp":1,"metrics":[{"name":"Node Control/Rebirth","type":"Boolean","value":true}]})");
  ASSERT_TRUE(Have("NBIRTH", 2)) << ReadFile(SubLog());
  EXPECT_EQ(ValueOf(Of("NBIRTH")[1], "Events/Screenshot"), R"("SCR_1A.BMP")") << Of("NBIRTH")[1];
  EXPECT_EQ(Number(Of("NBIRTH")[1], R"("name":"Events/Screenshot","timestamp":)"),
            Number(Of("NDATA").back(), R"("name":"Events/Screenshot","timestamp":)"));
}

// A clean exit sends the death itself; the publisher then subscribes to
// nothing but its node's commands (the broker's log says what it took).
TEST_F(Sparkplug, ACleanExitSendsTheDeathAndOnlyTheCommandsAreSubscribed) {
  broker_ = StartBroker(dir_, 0, "allow_anonymous true\nlog_type all\n");
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  Listen();
  StartDisplay();
  ASSERT_TRUE(Have("NBIRTH", 1)) << ReadFile(SubLog()) << ReadFile(Log());
  EXPECT_EQ(Stop(display_, SIGTERM, 5000), 0);
  ASSERT_TRUE(Have("NDEATH", 1)) << ReadFile(SubLog());
  EXPECT_EQ(ValueOf(Of("NDEATH")[0], "bdSeq"), "0");
  std::string log = ReadFile(dir_ + "/mosquitto.log");
  const std::string client = "m74clcd/" + kNode + " ";
  size_t subscriptions = 0;
  for (size_t at = log.find("\n"); at != std::string::npos; at = log.find("\n", at + 1)) {
    std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    size_t name = line.find(": " + client);
    if (name == std::string::npos) continue;
    ++subscriptions;
    EXPECT_EQ(line.substr(name + 2 + client.size()), "0 " + kTopics + "NCMD/" + kNode) << line;
  }
  EXPECT_EQ(subscriptions, 1u) << log;
}

}  // namespace
