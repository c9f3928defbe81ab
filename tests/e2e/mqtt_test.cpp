// The display's MQTT publisher against a real mosquitto broker: the real
// program on a pseudo-terminal, fed frames by the test; the keys come from a
// virtual X server where a test needs them.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "support/broker.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"

namespace {
using Bytes = std::vector<uint8_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
const std::string kPrefix = "m74clcd/test";

void Put24(uint8_t* d, int32_t v) {
  d[0] = static_cast<uint8_t>(v >> 16);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Mqtt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/sbin/mosquitto", X_OK) != 0) GTEST_SKIP() << "mosquitto is not installed";
    dir_ = TempDir("mqtt");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(OpenLine());
  }
  // A pseudo-terminal whose slave no other program holds locked. A display
  // left running elsewhere keeps reopening its old device, and with it the
  // low numbers as they come round again: the last of a few is taken.
  bool OpenLine() {
    for (testx::Pty& p : lines_) {
      if (!p.Open()) return false;
      int fd = open(p.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) line_ = &p;
      if (fd >= 0) close(fd);
    }
    return line_ != nullptr;
  }
  void TearDown() override {
    Stop(display_, SIGKILL, 2000);
    if (HasFailure()) ADD_FAILURE() << "the display said:\n" << ReadFile(Log());
    Stop(sub_, SIGTERM, 2000);
    StopBroker(broker_);
    if (!x_.display.empty()) StopXvfb(x_);
    RemoveTree(dir_);
  }

  // The display on the test's line, publishing to `port`; `display` an X
  // display or empty for SDL's dummy driver.
  void StartDisplay(int port, const std::string& display = "") {
    std::vector<std::string> env = {"M74CLCD_COM1=" + line_->slave(),
                                    "M74CLCD_MQTT=127.0.0.1:" + std::to_string(port),
                                    "M74CLCD_MQTT_TOPIC=" + kPrefix};
    env.push_back(display.empty() ? "SDL_VIDEODRIVER=dummy" : "DISPLAY=" + display);
    display_ = Spawn({kProgram}, env, dir_, Log());
    ASSERT_FALSE(line_->Read(2, 5000).empty()) << "the main loop runs: " << ReadFile(Log());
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
  void Send() {
    Bytes f = StatusFrame();
    ASSERT_TRUE(line_->Write(f));
  }
  // Waits until the retained message of `leaf` holds `what`.
  bool RetainedHas(const std::string& leaf, const std::string& what, int ms = 15000) {
    return WaitFor([&] { return Retained(broker_.port, kPrefix + "/" + leaf).find(what) != std::string::npos; },
                   ms);
  }
  bool EventSeen(const std::string& what, int ms = 10000) {
    return WaitFor([&] { return ReadFile(SubLog()).find(what) != std::string::npos; }, ms);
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

TEST_F(Mqtt, StateAndEventsFollowTheRecordsAndThePanel) {
  StartX();
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  sub_ = Subscribe(broker_.port, kPrefix + "/event", SubLog());
  StartDisplay(broker_.port, x_.display);
  Focus();

  ResetRecords();
  DATA3.REZIM = 26;
  DATA3.PROGRAM = 3;
  DATA3.ERROD = 45;   // "Objížďka je příliš malá"
  Put24(DATA3.XOSA, 12345);
  Put24(DATA3.ZOSA, -250);
  Put24(DATA3.XOSX, 5000);
  Put24(DATA3.XABS, 1500);
  for (int i = 0; i < 3; ++i) Send();
  EXPECT_TRUE(RetainedHas("state", R"("mode":26,"screen":"plunge setting","program":3,"link":"ok")"))
      << Retained(broker_.port, kPrefix + "/state");
  std::string state = Retained(broker_.port, kPrefix + "/state");
  EXPECT_NE(state.find(R"("switch":0,"keys":[false,false,false,false])"), std::string::npos) << state;
  EXPECT_NE(state.find(R"("message":{"kind":"error","code":45,)"
                       R"("text":"ERROR 45: Objížďka je příliš malá"})"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find(R"("x":12.345,"z":-0.250,"a":3.500)"), std::string::npos) << state;
  EXPECT_TRUE(EventSeen(R"("event":"message","kind":"error","code":45)")) << ReadFile(SubLog());

  // The data-change notice stands before the error, as on the strip.
  DATA3.BITY = 0x01;
  Send();
  EXPECT_TRUE(RetainedHas("state", R"("message":{"kind":"notice","text":"POZOR, některá data nebo polohy os )"
                                   R"(mohou být změněny"})"))
      << Retained(broker_.port, kPrefix + "/state");
  EXPECT_TRUE(EventSeen(R"("event":"message","kind":"notice","text":"POZOR, )")) << ReadFile(SubLog());

  // The notice and the error clear; the keys and the switch.
  DATA3.BITY = 0;
  DATA3.ERROD = 0;
  Send();
  EXPECT_TRUE(EventSeen(R"("event":"message","kind":"notice","text":"POZOR, )"
                        R"(některá data nebo polohy os mohou být změněny","active":false})"))
      << ReadFile(SubLog());
  EXPECT_TRUE(EventSeen(R"("code":45,"text":"ERROR 45: Objížďka je příliš malá","active":false)"))
      << ReadFile(SubLog());
  X("xdotool keydown F2");
  EXPECT_TRUE(RetainedHas("state", R"("keys":[false,true,false,false])"));
  X("xdotool keyup F2");
  X("xdotool key Right");
  EXPECT_TRUE(EventSeen(R"("event":"key","key":"F2","pressed":true})"));
  EXPECT_TRUE(EventSeen(R"("event":"key","key":"F2","pressed":false})"));
  EXPECT_TRUE(EventSeen(R"("event":"switch","switch":1,"from":0})")) << ReadFile(SubLog());
  EXPECT_TRUE(RetainedHas("state", R"("switch":1,"keys":[false,false,false,false])"));

  // A screenshot that cannot be written (a folder holds its name) is not
  // published; the key after it shows that its turn has passed.
  const std::string shot = dir_ + "/SCR_1A.BMP";
  ASSERT_EQ(mkdir(shot.c_str(), 0755), 0);
  X("xdotool key F5");
  X("xdotool key F3");
  EXPECT_TRUE(EventSeen(R"("event":"key","key":"F3","pressed":false})")) << ReadFile(SubLog());
  EXPECT_EQ(ReadFile(SubLog()).find("screenshot"), std::string::npos) << ReadFile(SubLog());
  ASSERT_EQ(rmdir(shot.c_str()), 0);
  X("xdotool key F5");
  EXPECT_TRUE(EventSeen(R"("event":"screenshot","file":"SCR_1A.BMP"})")) << ReadFile(SubLog());

  // The line goes silent for more than 90 ticks, then comes back.
  EXPECT_TRUE(EventSeen(R"("event":"link","link":"lost"})", 15000)) << ReadFile(SubLog());
  EXPECT_TRUE(RetainedHas("state", R"("link":"lost")"));
  // It comes back with an error of the codes without a text (10 to 19): the
  // link's event comes first, and the message keeps its code.
  const std::string back = R"("event":"link","link":"ok"})";
  size_t before = Count(ReadFile(SubLog()), back);   // the first frames brought the link up too
  DATA3.ERROD = 12;
  Send();
  const std::string error12 = R"("event":"message","kind":"error","code":12,"text":"","active":true})";
  EXPECT_TRUE(EventSeen(error12)) << ReadFile(SubLog());
  std::string log = ReadFile(SubLog());
  EXPECT_GT(Count(log, back), before) << log;
  EXPECT_LT(log.rfind(back), log.find(error12)) << log;
  EXPECT_TRUE(RetainedHas("state", R"("message":{"kind":"error","code":12,"text":""})"));

  // Every event carries its time in UTC.
  std::string events = ReadFile(SubLog());
  size_t at = events.find("{\"time\":\"");
  ASSERT_NE(at, std::string::npos) << events;
  std::string stamp = events.substr(at + 9, 24);
  EXPECT_EQ(stamp.size(), 24u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], '.');
  EXPECT_EQ(stamp[23], 'Z') << stamp;

  EXPECT_TRUE(RetainedHas("online", "1"));
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(display_, 5000), 0) << ReadFile(Log());
  EXPECT_EQ(Retained(broker_.port, kPrefix + "/online"), "0\n");
}

TEST_F(Mqtt, TheLastWillSaysOfflineWhenTheDisplayIsKilled) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  StartDisplay(broker_.port);
  ASSERT_TRUE(RetainedHas("online", "1")) << ReadFile(Log());
  Stop(display_, SIGKILL, 3000);
  EXPECT_TRUE(RetainedHas("online", "0"));
}

TEST_F(Mqtt, ReconnectsAndRepublishesWhenTheBrokerComesBack) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  StartDisplay(broker_.port);
  ResetRecords();
  DATA3.REZIM = 3;
  DATA3.PROGRAM = 7;
  Send();
  ASSERT_TRUE(RetainedHas("state", R"("mode":3,"screen":"program menu","program":7)")) << ReadFile(Log());
  int port = broker_.port;
  StopBroker(broker_);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Log()).find("connection lost") != std::string::npos; }, 10000))
      << ReadFile(Log());
  Send();   // the display goes on while the broker is away
  EXPECT_FALSE(line_->Read(2, 5000).empty());

  // Without persistence the new broker knows nothing: what it holds is what
  // the display published again.
  broker_ = StartBroker(dir_, port);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  EXPECT_TRUE(RetainedHas("state", R"("mode":3,"screen":"program menu","program":7)", 40000))
      << ReadFile(Log());
  EXPECT_TRUE(RetainedHas("online", "1"));
  std::string log = ReadFile(Log());
  EXPECT_EQ(Count(log, "connection lost"), 1u) << log;
  EXPECT_EQ(Count(log, ": connected"), 2u) << log;
}

TEST_F(Mqtt, RunsWithoutTheBrokerAndConnectsWhenItAppears) {
  int port = FreePort();
  ASSERT_GT(port, 0);
  StartDisplay(port);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Log()).find("not reachable") != std::string::npos; }, 5000))
      << ReadFile(Log());
  ResetRecords();
  DATA3.REZIM = 0;
  Send();
  EXPECT_FALSE(line_->Read(2, 4000).empty()) << "the main loop goes on";
  broker_ = StartBroker(dir_, port);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  EXPECT_TRUE(RetainedHas("state", R"("mode":0,"screen":"manual operation")", 40000)) << ReadFile(Log());
  EXPECT_EQ(Count(ReadFile(Log()), "MQTT"), 2u) << ReadFile(Log());
}

// The panel report of a key, read from the line: how long after the key went
// down it arrived, or -1 when it did not within the time-out.
long long KeyToReport(testx::Pty& line, const std::function<void()>& press) {
  line.Read(0, 300);   // whatever is on its way
  long long start = NowMs();
  press();
  Bytes got;
  while (NowMs() - start < 5000) {
    Bytes more = line.Read(1, 100);
    got.insert(got.end(), more.begin(), more.end());
    for (size_t i = 0; i + 1 < got.size(); ++i)
      if (got[i] == 0x6C && got[i + 1] == 0x00) return NowMs() - start;
  }
  return -1;
}

TEST_F(Mqtt, ABrokerThatNeverReadsDoesNotHoldUpTheKeys) {
  StartX();
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  StartDisplay(broker_.port, x_.display);
  Focus();
  ASSERT_TRUE(RetainedHas("online", "1")) << ReadFile(Log());
  auto f1 = [&] {
    X("xdotool keydown F1");
    X("xdotool keyup F1");
  };
  long long before = KeyToReport(*line_, f1);
  kill(broker_.child.pid, SIGSTOP);
  // Changes to publish keep coming while the broker takes nothing.
  ResetRecords();
  std::vector<long long> paused;
  for (int i = 0; i < 5; ++i) {
    DATA3.PROGRAM = static_cast<uint8_t>(i);
    Send();
    paused.push_back(KeyToReport(*line_, f1));
  }
  kill(broker_.child.pid, SIGCONT);
  ASSERT_GE(before, 0);
  std::string figures = std::to_string(before) + " ms without a pause;";
  for (long long ms : paused) {
    EXPECT_GE(ms, 0) << "a key report did not arrive while the broker was paused";
    figures += " " + std::to_string(ms);
  }
  RecordProperty("key_to_report_ms", figures);
  X("xdotool key Escape");
  EXPECT_EQ(WaitExit(display_, 10000), 0) << ReadFile(Log());
}

// Settings that are refused, each named in one line at once, and a broker
// address that is written as it was given. The display runs all the same.
TEST_F(Mqtt, RefusedSettingsAreNamedAndTheDisplayRunsWithoutThePublisher) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0);
  const std::string broker = "M74CLCD_MQTT=127.0.0.1:" + std::to_string(broker_.port);
  const std::string secret = dir_ + "/secret", open = dir_ + "/open", groupw = dir_ + "/groupw",
                    link = dir_ + "/link", noca = dir_ + "/noca.pem";
  for (const std::string& f : {secret, open, groupw}) std::ofstream(f) << "secret\n";
  chmod(secret.c_str(), 0600);
  chmod(open.c_str(), 0644);
  chmod(groupw.c_str(), 0620);
  ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
  std::ofstream(noca) << "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n";
  const std::string user = "M74CLCD_MQTT_USER=display", file = "M74CLCD_MQTT_PASSWORD_FILE=";
  struct Case {
    std::vector<std::string> env;
    std::string line;
  } cases[] = {
      {{broker, user, file + open}, "MQTT: the password file may be read by others"},
      {{broker, user, file + groupw}, "MQTT: the password file may be changed by others"},
      {{broker, user, file + link}, "MQTT: the password file is a symbolic link"},
      {{broker, "M74CLCD_MQTT_CAFILE=" + noca}, "MQTT: the CA file " + noca + " is unusable"},
      {{broker, "M74CLCD_MQTT_TOPIC=shop/\x1b[2J"}, "MQTT: M74CLCD_MQTT_TOPIC is not a topic prefix"},
      {{broker, "M74CLCD_MQTT_FORMAT=xml"}, "MQTT: M74CLCD_MQTT_FORMAT is neither json nor sparkplug: xml"},
      {{broker, "M74CLCD_MQTT_FORMAT=sparkplug", "M74CLCD_MQTT_GROUP=a#b"},
       "MQTT: M74CLCD_MQTT_GROUP is not a Sparkplug group id"},
      // Refused from the name alone: nothing is looked up.
      {{"M74CLCD_MQTT=127.0.0.1.example.com", user, file + secret}, "a password is sent only over TLS"},
      // Not refused, but nothing listens there.
      {{"M74CLCD_MQTT=[::1]:" + std::to_string(broker_.port)},
       "MQTT broker [::1]:" + std::to_string(broker_.port) + ": not reachable; retrying"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> env = {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy",
                                    "M74CLCD_MQTT_TOPIC=" + kPrefix};
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::remove(Log().c_str());
    display_ = Spawn({kProgram}, env, dir_, Log());
    ASSERT_FALSE(line_->Read(2, 5000).empty()) << "the display runs all the same";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(Log()).find(c.line) != std::string::npos; }, 10000))
        << ReadFile(Log());
    EXPECT_EQ(Count(ReadFile(Log()), "m74clcd: MQTT"), 1u) << ReadFile(Log());
    Stop(display_, SIGTERM, 5000);
  }
  EXPECT_EQ(Retained(broker_.port, kPrefix + "/online"), "") << "none of them published";
}

// Whatever a server that is not a broker answers, the display tries again
// after the back-off, and connects once a broker listens on that port.
TEST_F(Mqtt, WhateverThePeerAnsweredTheBackOffHolds) {
  int port = FreePort();
  ASSERT_GT(port, 0);
  RawPeer peer;
  // One answer per connection: a packet of a reserved type, nothing (closed
  // at once), an MQTT 5 CONNACK that refuses (not authorized, no
  // properties), then one that accepts, and the close.
  ASSERT_TRUE(StartRawPeer(peer, port,
                           {std::string("\0\0", 2), "", std::string("\x20\x03\0\x87\0", 5),
                            std::string("\x20\x03\0\0\0", 5)}));
  StartDisplay(port);
  ASSERT_TRUE(WaitFor([&] { return peer.taken >= 1; }, 10000)) << ReadFile(Log());
  // Attempts at about 0, 1, 3 and 7 s fall into this window: a display that
  // gave up makes one, one that does not wait (or hurries back after the
  // accepting peer's close) makes more.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  const int attempts = peer.taken;
  StopRawPeer(peer);
  EXPECT_GE(attempts, 3) << ReadFile(Log());
  EXPECT_LE(attempts, 6) << ReadFile(Log());
  RecordProperty("attempts_in_8_s", attempts);

  broker_ = StartBroker(dir_, port);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  EXPECT_TRUE(RetainedHas("online", "1", 40000)) << ReadFile(Log());
  std::string log = ReadFile(Log());
  EXPECT_NE(log.find("answered with something that is not MQTT; retrying"), std::string::npos) << log;
  EXPECT_NE(log.find("closed the connection; retrying"), std::string::npos) << log;
  EXPECT_NE(log.find("refused the connection (Not authorized); retrying"),
            std::string::npos)
      << log;
}

}  // namespace

namespace {

// A certificate authority and a broker certificate for localhost, made for
// the test; false when openssl is not there or fails.
bool MakeCertificates(const std::string& dir) {
  std::ofstream(dir + "/san.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  std::string cd = "cd " + dir + " && ";
  std::string quiet = " >/dev/null 2>&1 && echo ok";
  return Capture(cd + "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
                      " -subj /CN=m74clcd-test-ca" + quiet, 30) == "ok\n" &&
         Capture(cd + "openssl req -newkey rsa:2048 -nodes -keyout broker.key -out broker.csr"
                      " -subj /CN=localhost" + quiet, 30) == "ok\n" &&
         Capture(cd + "openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                      " -out broker.pem -days 2 -extfile san.ext" + quiet, 30) == "ok\n";
}

TEST_F(Mqtt, LogsInOverTlsWithThePasswordFromItsFile) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
  ASSERT_TRUE(MakeCertificates(dir_));
  ASSERT_EQ(Capture("mosquitto_passwd -b -c " + dir_ + "/passwd display s3cr3t-pw >/dev/null 2>&1; echo $?"),
            "0\n");
  broker_ = StartBroker(dir_, 0,
                        "cafile " + dir_ + "/ca.pem\ncertfile " + dir_ + "/broker.pem\nkeyfile " + dir_ +
                            "/broker.key\nallow_anonymous false\npassword_file " + dir_ + "/passwd\n");
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  std::string pw = dir_ + "/password";
  std::ofstream(pw) << "s3cr3t-pw\nnot the password\n";
  chmod(pw.c_str(), 0600);
  display_ = Spawn({kProgram},
                   {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy",
                    "M74CLCD_MQTT=localhost:" + std::to_string(broker_.port), "M74CLCD_MQTT_TOPIC=" + kPrefix,
                    "M74CLCD_MQTT_CAFILE=" + dir_ + "/ca.pem", "M74CLCD_MQTT_USER=display",
                    "M74CLCD_MQTT_PASSWORD_FILE=" + pw},
                   dir_, Log());
  std::string login = "--cafile " + dir_ + "/ca.pem -u display -P s3cr3t-pw";
  EXPECT_TRUE(WaitFor([&] { return Retained(broker_.port, kPrefix + "/online", login) == "1\n"; }, 15000))
      << ReadFile(Log()) << ReadFile(dir_ + "/mosquitto.log");
  EXPECT_NE(Retained(broker_.port, kPrefix + "/state", login).find("\"mode\":255"), std::string::npos);
  EXPECT_EQ(Retained(broker_.port, kPrefix + "/online"), "") << "no way in without TLS and a password";
}

// A client certificate of the test's CA, and one of another CA; false when
// openssl fails.
bool MakeClientCertificates(const std::string& dir) {
  std::string cd = "cd " + dir + " && ", quiet = " >/dev/null 2>&1 && echo ok";
  return Capture(cd + "openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr"
                      " -subj /CN=display" + quiet, 30) == "ok\n" &&
         Capture(cd + "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                      " -out client.pem -days 2" + quiet, 30) == "ok\n" &&
         Capture(cd + "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2"
                      " -subj /CN=stranger" + quiet, 30) == "ok\n" &&
         Capture(cd + "chmod 600 client.key other.key && echo ok") == "ok\n";
}

// A broker that asks every client for a certificate of its CA: the display
// with its own gets in; without one, or with one of another CA, the broker
// refuses it and the display says so once.
TEST_F(Mqtt, ConnectsWithAClientCertificateWhereTheBrokerRequiresOne) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
  ASSERT_TRUE(MakeCertificates(dir_));
  ASSERT_TRUE(MakeClientCertificates(dir_));
  broker_ = StartBroker(dir_, 0,
                        "cafile " + dir_ + "/ca.pem\ncertfile " + dir_ + "/broker.pem\nkeyfile " + dir_ +
                            "/broker.key\nrequire_certificate true\nallow_anonymous true\n");
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  const std::string reader = "--cafile " + dir_ + "/ca.pem --cert " + dir_ + "/client.pem --key " + dir_ +
                             "/client.key";
  struct Case {
    std::string cert, key;
    bool in;
    const char* line;
  } cases[] = {
      {"client.pem", "client.key", true, ": connected"},
      {"", "", false, "TLS: the broker asks for a client certificate (M74CLCD_MQTT_CERT, M74CLCD_MQTT_KEY)"},
      {"other.pem", "other.key", false, "TLS: the broker refused the client certificate (not of a CA it trusts)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> env = {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy",
                                    "M74CLCD_MQTT=localhost:" + std::to_string(broker_.port),
                                    "M74CLCD_MQTT_TOPIC=" + kPrefix, "M74CLCD_MQTT_CAFILE=" + dir_ + "/ca.pem"};
    if (!c.cert.empty()) {
      env.push_back("M74CLCD_MQTT_CERT=" + dir_ + "/" + c.cert);
      env.push_back("M74CLCD_MQTT_KEY=" + dir_ + "/" + c.key);
    }
    std::remove(Log().c_str());
    display_ = Spawn({kProgram}, env, dir_, Log());
    EXPECT_TRUE(WaitFor([&] { return ReadFile(Log()).find(c.line) != std::string::npos; }, 15000))
        << ReadFile(Log());
    if (c.in) {
      EXPECT_TRUE(WaitFor([&] { return Retained(broker_.port, kPrefix + "/online", reader) == "1\n"; }, 10000))
          << ReadFile(Log());
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(4));   // more attempts after the back-off
      EXPECT_EQ(Count(ReadFile(Log()), c.line), 1u) << ReadFile(Log());
      EXPECT_EQ(ReadFile(Log()).find(": connected"), std::string::npos) << ReadFile(Log());
    }
    Stop(display_, SIGTERM, 5000);
  }
  // A key that others may read is refused at the start, in the password
  // file's words, and the display runs without the publisher.
  const std::string key = dir_ + "/client.key";
  chmod(key.c_str(), 0644);
  std::remove(Log().c_str());
  display_ = Spawn({kProgram},
                   {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy",
                    "M74CLCD_MQTT=localhost:" + std::to_string(broker_.port), "M74CLCD_MQTT_TOPIC=" + kPrefix,
                    "M74CLCD_MQTT_CAFILE=" + dir_ + "/ca.pem", "M74CLCD_MQTT_CERT=" + dir_ + "/client.pem",
                    "M74CLCD_MQTT_KEY=" + key},
                   dir_, Log());
  EXPECT_FALSE(line_->Read(2, 5000).empty()) << "the display runs all the same";
  const std::string refused =
      "m74clcd: MQTT: the key file may be read by others (chmod 600): " + key + "; not publishing\n";
  WaitFor([&] { return !ReadFile(Log()).empty(); }, 5000);
  EXPECT_EQ(ReadFile(Log()), refused);
}

// Each TLS refusal is named once, then the back-off holds, and the broker is
// found once it shows the right certificate on that port.
TEST_F(Mqtt, ATlsRefusalIsNamedOnceAndTheRightCertificateLaterConnects) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
  ASSERT_TRUE(MakeCertificates(dir_));
  std::ofstream(dir_ + "/elsewhere.ext") << "subjectAltName=DNS:elsewhere.example\n";
  std::string cd = "cd " + dir_ + " && ", quiet = " >/dev/null 2>&1 && echo ok";
  ASSERT_EQ(Capture(cd + "openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                         " -out elsewhere.pem -days 2 -extfile elsewhere.ext" + quiet, 30), "ok\n");
  ASSERT_EQ(Capture(cd + "openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 2"
                         " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1" + quiet, 30),
            "ok\n");
  auto tls = [&](const std::string& cert, const std::string& key) {
    return "cafile " + dir_ + "/ca.pem\ncertfile " + dir_ + "/" + cert + "\nkeyfile " + dir_ + "/" + key +
           "\nallow_anonymous true\n";
  };
  struct Case {
    std::string settings, line;
  } cases[] = {
      {tls("self.pem", "self.key"), "TLS: the broker's certificate is not trusted"},
      {tls("elsewhere.pem", "broker.key"), "TLS: the broker's certificate is not for localhost"},
      {"allow_anonymous true\n", "TLS: no TLS answer"},
  };
  const int port = FreePort();
  ASSERT_GT(port, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    broker_ = StartBroker(dir_, port, c.settings);
    ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
    std::remove(Log().c_str());
    display_ = Spawn({kProgram},
                     {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy",
                      "M74CLCD_MQTT=localhost:" + std::to_string(port), "M74CLCD_MQTT_TOPIC=" + kPrefix,
                      "M74CLCD_MQTT_CAFILE=" + dir_ + "/ca.pem"},
                     dir_, Log());
    EXPECT_TRUE(WaitFor([&] { return ReadFile(Log()).find(c.line) != std::string::npos; }, 15000))
        << ReadFile(Log());
    StopBroker(broker_);
    broker_ = StartBroker(dir_, port, tls("broker.pem", "broker.key"));
    ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
    const std::string trust = "--cafile " + dir_ + "/ca.pem";
    EXPECT_TRUE(WaitFor([&] { return Retained(port, kPrefix + "/online", trust) == "1\n"; }, 30000))
        << ReadFile(Log());
    std::string log = ReadFile(Log());
    EXPECT_EQ(Count(log, c.line), 1u) << log;
    EXPECT_EQ(Count(log, ": connected"), 1u) << log;
    Stop(display_, SIGTERM, 5000);
    StopBroker(broker_);
  }
}

}  // namespace

namespace {

size_t Threads(const Child& c) {
  std::string out = Capture("ls /proc/" + std::to_string(c.pid) + "/task | wc -l");
  return static_cast<size_t>(std::atoi(out.c_str()));
}

TEST_F(Mqtt, WithoutTheSettingNothingOfThePublisherRuns) {
  display_ = Spawn({kProgram}, {"M74CLCD_COM1=" + line_->slave(), "SDL_VIDEODRIVER=dummy", "M74CLCD_MQTT="},
                   dir_, Log());
  ASSERT_FALSE(line_->Read(2, 5000).empty()) << ReadFile(Log());
  size_t without = Threads(display_);
  Stop(display_, SIGTERM, 5000);
  EXPECT_EQ(ReadFile(Log()), "") << "not a word about MQTT";

  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0);
  StartDisplay(broker_.port);
  ASSERT_TRUE(RetainedHas("online", "1"));
  // The publisher's thread and the library's network thread.
  EXPECT_EQ(Threads(display_), without + 2);
}

}  // namespace

namespace {

// The codes of the errors that appeared, in the order the subscriber got
// them (each once: QoS 1 may bring one twice).
std::vector<int> AppearedCodes(const std::string& log) {
  std::vector<int> codes;
  const std::string event = kPrefix + "/event ", key = R"("kind":"error","code":)";
  for (size_t at = log.find(event); at != std::string::npos; at = log.find(event, at + 1)) {
    std::string line = log.substr(at, log.find('\n', at) - at);
    size_t k = line.find(key);
    if (k == std::string::npos || line.find(R"("active":true)") == std::string::npos) continue;
    int code = std::atoi(line.c_str() + k + key.size());
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return codes;
}

// The `seq` numbers of all the display's messages a subscriber got, each once.
std::vector<long> Seqs(const std::string& log) {
  std::vector<long> seqs;
  const std::string key = R"("seq":)";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    seqs.push_back(std::atol(log.c_str() + at + key.size()));
  std::sort(seqs.begin(), seqs.end());
  seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
  return seqs;
}

// A broker that stops reading (paused) for longer than the keepalive while
// the frames keep coming, then goes on: once the display is connected again,
// a new event reaches a subscriber at once, and those made meanwhile come in
// their order or are counted as dropped.
TEST_F(Mqtt, EventsAfterAStalledBrokerArriveOnceItIsBack) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  sub_ = Subscribe(broker_.port, kPrefix + "/#", SubLog());
  StartDisplay(broker_.port);
  ASSERT_TRUE(RetainedHas("online", "1")) << ReadFile(Log());
  ResetRecords();
  kill(broker_.child.pid, SIGSTOP);
  // One new error every half second for 40 s, two events each: more than
  // the display keeps. The display gives the connection up, and its next
  // attempt reaches the paused broker too.
  constexpr int kStalledCodes = 80;
  for (int code = 1; code <= kStalledCodes; ++code) {
    DATA3.ERROD = static_cast<uint8_t>(code);
    Send();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  kill(broker_.child.pid, SIGCONT);
  ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(Log()), ": connected") >= 2; }, 60000)) << ReadFile(Log());
  const long long back = NowMs();
  DATA3.ERROD = 99;
  Send();
  long long arrived = -1;
  WaitFor([&] {
    bool seen = ReadFile(SubLog()).find(R"("code":99,)") != std::string::npos;
    if (seen && arrived < 0) arrived = NowMs() - back;
    return seen;
  }, 10000);
  RecordProperty("newest_event_ms_after_connected", std::to_string(arrived));
  EXPECT_GE(arrived, 0) << ReadFile(SubLog()) << ReadFile(Log());
  EXPECT_LT(arrived, 1000) << ReadFile(Log());
  std::vector<int> codes = AppearedCodes(ReadFile(SubLog()));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 99);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << ReadFile(SubLog());
  // Each error missing is two events (it appeared, it cleared), the last
  // one's clearing aside; the line names at least as many.
  std::string log = ReadFile(Log());
  const size_t missing = kStalledCodes + 1 - codes.size();
  const std::string said = "MQTT: ";
  size_t at = log.find(" events dropped while the broker was away");
  if (missing > 0) {
    ASSERT_NE(at, std::string::npos) << codes.size() << " codes arrived\n" << log;
    const long dropped = std::atol(log.c_str() + log.rfind(said, at) + said.size());
    EXPECT_GE(dropped + 1, static_cast<long>(2 * missing)) << log;
    EXPECT_EQ(Count(log, "events dropped"), 1u) << log;
    // The numbers of the dropped events are skipped, and only theirs: a
    // subscriber of all topics sees a gap as wide as the loss.
    std::vector<long> seqs = Seqs(ReadFile(SubLog()));
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs.front(), 0);
    EXPECT_EQ(seqs.back() + 1 - static_cast<long>(seqs.size()), dropped) << ReadFile(SubLog());
  }
}

}  // namespace

namespace {

// The value of a number member `"name":N` in a JSON line, or -1.
long Member(const std::string& line, const std::string& name) {
  size_t at = line.find("\"" + name + "\":");
  return at == std::string::npos ? -1 : std::atol(line.c_str() + at + name.size() + 3);
}
std::string TimeOf(const std::string& line) {
  size_t at = line.find(R"("time":")");
  return at == std::string::npos ? "" : line.substr(at + 8, 24);
}

// The lines of a mosquitto_sub -v log that carry a message of `topic`.
std::vector<std::string> Messages(const std::string& log, const std::string& topic) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = log.substr(at, end - at);
    if (line.rfind(topic + " ", 0) == 0) out.push_back(line.substr(topic.size() + 1));
    at = end + 1;
  }
  return out;
}

// The state and the events count in one sequence from the display's start,
// and the state carries the time of the record that changed it: the same as
// the event that change made.
TEST_F(Mqtt, StateAndEventsAreNumberedInOneSequenceAndTheStateIsTimed) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  sub_ = Subscribe(broker_.port, kPrefix + "/#", SubLog());
  StartDisplay(broker_.port);
  ResetRecords();
  for (uint8_t code : {45, 46, 0, 103}) {
    DATA3.ERROD = code;
    Send();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));   // beyond the state's rate limit
  }
  ASSERT_TRUE(EventSeen(R"("code":103,)")) << ReadFile(SubLog());
  ASSERT_TRUE(EventSeen(R"("message":{"kind":"warning","code":103)")) << ReadFile(SubLog());
  const std::string log = ReadFile(SubLog());
  std::vector<long> seqs;
  std::string eventTime, stateTime;
  size_t at = 0;
  for (;;) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = log.substr(at, end - at);
    at = end + 1;
    bool state = line.rfind(kPrefix + "/state ", 0) == 0, event = line.rfind(kPrefix + "/event ", 0) == 0;
    if (!state && !event) continue;
    seqs.push_back(Member(line, "seq"));
    if (event && line.find(R"("code":103,)") != std::string::npos) eventTime = TimeOf(line);
    if (state && line.find(R"("code":103,)") != std::string::npos) stateTime = TimeOf(line);
  }
  ASSERT_GE(seqs.size(), 6u) << log;
  for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], static_cast<long>(i)) << log;
  EXPECT_EQ(stateTime.size(), 24u) << log;
  EXPECT_EQ(stateTime, eventTime) << log;
}

// A display that restarts while the broker still holds its old connection
// (frozen here, as after a power cut and a quick reboot): the new one takes
// the session over, and "online" is 1 at once and stays so past the time the
// old connection's will would have come.
TEST_F(Mqtt, ARestartedDisplayTakesItsOldSessionOverAndStaysOnline) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  sub_ = Subscribe(broker_.port, kPrefix + "/online", SubLog());
  StartDisplay(broker_.port);
  ASSERT_TRUE(RetainedHas("online", "1")) << ReadFile(Log());
  kill(display_.pid, SIGSTOP);
  Child old = display_;
  testx::Pty second;
  ASSERT_TRUE(second.Open());
  const std::string restarted = dir_ + "/restarted.log";
  display_ = Spawn({kProgram},
                   {"M74CLCD_COM1=" + second.slave(), "SDL_VIDEODRIVER=dummy",
                    "M74CLCD_MQTT=127.0.0.1:" + std::to_string(broker_.port), "M74CLCD_MQTT_TOPIC=" + kPrefix},
                   dir_, restarted);
  ASSERT_FALSE(second.Read(2, 5000).empty()) << ReadFile(restarted);
  EXPECT_TRUE(WaitFor([&] { return Count(ReadFile(SubLog()), kPrefix + "/online 1") >= 2; }, 5000))
      << ReadFile(SubLog()) << ReadFile(restarted);
  // Beyond 1.5 keepalives of the old connection.
  std::this_thread::sleep_for(std::chrono::seconds(20));
  EXPECT_EQ(Retained(broker_.port, kPrefix + "/online"), "1\n") << ReadFile(SubLog());
  std::vector<std::string> said = Messages(ReadFile(SubLog()), kPrefix + "/online");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "1") << ReadFile(SubLog());
  Stop(old, SIGKILL, 2000);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Retained(broker_.port, kPrefix + "/online"), "1\n") << ReadFile(SubLog());
  EXPECT_EQ(ReadFile(restarted).find("another"), std::string::npos) << ReadFile(restarted);
  RecordProperty("online_messages", std::to_string(said.size()));
}

// Two displays that claim one prefix take the session from each other: each
// says so, once.
TEST_F(Mqtt, TwoDisplaysWithOnePrefixEachSaySoOnce) {
  broker_ = StartBroker(dir_);
  ASSERT_GT(broker_.child.pid, 0) << ReadFile(dir_ + "/mosquitto.log");
  StartDisplay(broker_.port);
  ASSERT_TRUE(RetainedHas("online", "1")) << ReadFile(Log());
  testx::Pty second;
  ASSERT_TRUE(second.Open());
  const std::string twin = dir_ + "/twin.log";
  Child other = Spawn({kProgram},
                      {"M74CLCD_COM1=" + second.slave(), "SDL_VIDEODRIVER=dummy",
                       "M74CLCD_MQTT=127.0.0.1:" + std::to_string(broker_.port), "M74CLCD_MQTT_TOPIC=" + kPrefix},
                      dir_, twin);
  const std::string line = "MQTT: another display publishes as " + kPrefix + " too";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(Log()).find(line) != std::string::npos &&
                                   ReadFile(twin).find(line) != std::string::npos; },
                      30000))
      << ReadFile(Log()) << "\n" << ReadFile(twin);
  std::this_thread::sleep_for(std::chrono::seconds(10));   // more rounds of the contest
  EXPECT_EQ(Count(ReadFile(Log()), line), 1u) << ReadFile(Log());
  EXPECT_EQ(Count(ReadFile(twin), line), 1u) << ReadFile(twin);
  EXPECT_FALSE(second.Read(2, 3000).empty()) << "both displays run on";
  EXPECT_FALSE(line_->Read(2, 3000).empty());
  Stop(other, SIGKILL, 2000);
}

}  // namespace
