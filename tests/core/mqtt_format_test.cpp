// What the MQTT publisher writes: the state and event JSON from the records,
// the strings escaped and converted from Kamenicky, and its settings.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "core/records.h"
#include "mqtt/config.h"
#include "mqtt/json.h"
#include "mqtt/state.h"
#include "screens/screen.h"
#include "support/process.h"

namespace {

// Runs one text through the converter on a fresh buffer and returns the whole JSON string,
// enclosing quotes included. JsonEnd is checked with EXPECT, so an input too long for the 256
// bytes fails the test but still returns what was written.
std::string Kamenicky(const char* text) {
  char buf[256];
  JsonOut j{buf, sizeof buf};
  JsonKamenicky(j, text);
  EXPECT_TRUE(JsonEnd(j));
  return buf;
}

// The same round for text that is already UTF-8, so both converters are compared in the same form.
std::string Utf8(const char* text) {
  char buf[256];
  JsonOut j{buf, sizeof buf};
  JsonUtf8(j, text);
  EXPECT_TRUE(JsonEnd(j));
  return buf;
}

TEST(MqttJson, StringsAreEscapedAndConverted) {
  // Kamenicky: the Czech letters, the strip's line break, the JSON specials.
  EXPECT_EQ(Kamenicky("\x80\x87\x9B\xA8\x91\x92"), "\"ČčŠšžŽ\"");
  // The line break follows a space here and adds no second one. In the next case it stands between
  // two letters and becomes a space, so words on two lines of the strip never run together.
  EXPECT_EQ(Kamenicky("Chyba \rv pam\x88ti"), "\"Chyba v paměti\"");
  // The literal is split after \x91 because a hex escape takes every hex digit that follows it,
  // and the letters "ada" would be read as part of the number.
  EXPECT_EQ(Kamenicky("po\x91" "adavek\rna"), "\"požadavek na\"");
  EXPECT_EQ(Kamenicky("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
  // Each of the two bytes gives its own U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Kamenicky("\xB0\xFF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");   // no Czech letter there
  // UTF-8 stays, broken sequences become the replacement character.
  EXPECT_EQ(Utf8("plunge \xC3\xA1"), "\"plunge \xC3\xA1\"");
  // A lead byte with the text ending where its continuation byte should be. The converter has to
  // stop at the terminator rather than take it as part of the sequence.
  EXPECT_EQ(Utf8("\xC3"), "\"\xEF\xBF\xBD\"");
  // A continuation byte with no lead before it is replaced alone, and the "x" after it survives.
  EXPECT_EQ(Utf8("\x80x"), "\"\xEF\xBF\xBDx\"");
  EXPECT_EQ(Utf8("tab\tline\n"), "\"tab\\tline\\n\"");
}

// Eight bytes hold seven characters and the terminator. The overflow is remembered in the JsonOut
// and only JsonEnd reports it, so a caller must check JsonEnd before using the text.
TEST(MqttJson, ATextThatDoesNotFitIsCutAndRefused) {
  char buf[8];
  JsonOut j{buf, sizeof buf};
  JsonUtf8(j, "longer than eight");
  EXPECT_FALSE(JsonEnd(j));
  // A length of 7 shows that the cut text fills the buffer and is still terminated.
  EXPECT_EQ(std::strlen(buf), 7u);
}

TEST(MqttJson, ThousandthsAreNumbersWithThreeDecimals) {
  // The edge cases are -250, whose whole part is 0 so that the sign cannot come from it, and
  // INT32_MIN, whose magnitude does not fit an int32_t and cannot be had by plain negation.
  // -8388608 is the lowest value that 24 bits hold.
  std::map<int32_t, std::string> cases = {
      {0, "0.000"}, {12345, "12.345"}, {-250, "-0.250"}, {-8388608, "-8388.608"},
      {INT32_MIN, "-2147483.648"}};
  for (auto& [v, text] : cases) {
    char buf[32];
    JsonOut j{buf, sizeof buf};
    JsonMilli(j, v);
    ASSERT_TRUE(JsonEnd(j));
    EXPECT_EQ(buf, text);
  }
}

// Stores the low 24 bits with the highest byte first, as the records hold their positions: -500
// becomes FF FE 0C. Only values from -8388608 to 8388607 keep their meaning, since the top byte is
// dropped.
void Put24(uint8_t* d, int32_t v) {
  d[0] = static_cast<uint8_t>(v >> 16);
  d[1] = static_cast<uint8_t>(v >> 8);
  d[2] = static_cast<uint8_t>(v);
}

TEST(MqttState, TheStateOfThePassAsJson) {
  // The records and X are globals that other tests use too, so the test starts from a reset and
  // ends with one. X is put back separately.
  ResetRecords();
  DATA3.REZIM = 3;
  DATA3.PROGRAM = 10;
  DATA3.ERROD = 103;   // warning 3: "Stiskni GO"
  DATA3.TLAC = 0x40;   // the second window shows XOSX - VABS
  Put24(DATA3.XOSX, 1000);
  // With TLAC at 0x40 the "a" member is the difference 1000 - (-500) = 1500 thousandths, hence
  // 1.500 below.
  Put24(DATA3.VABS, -500);
  Put24(DATA3.ZOSA, 7);
  // In this mode "x" comes from this global: -42 thousandths is written as -0.042, with the sign
  // kept although the whole part is 0.
  X = -42;
  Prep = 2;
  // Fn3 alone is set, so the third entry of "keys" must be the only true one. An order mixed up in
  // TakeState would show here.
  Fn3 = 1;
  MqttState st;
  // The JSON is made in two steps: TakeState gathers the globals into the MqttState, and StateJson
  // writes from that structure.
  TakeState(&st);
  char buf[1024];
  ASSERT_TRUE(StateJson(st, buf, sizeof buf));
  EXPECT_STREQ(buf,
               R"({"mode":3,"screen":"program menu","program":10,"link":"ok","switch":2,)"
               R"("keys":[false,false,true,false],"message":{"kind":"warning","code":103,)"
               R"("text":"Stiskni GO"},"x":-0.042,"z":0.007,"a":1.500})");
  ResetRecords();
  X = 0;
}

// As published, the state and the events lead with the time and the number
// of the message.
TEST(MqttState, PublishedTextsCarryTheirTimeAndNumber) {
  MqttState st;
  st.mode = 0;
  // 365 days after the epoch is 1971-01-01, as 1970 was no leap year. The further 3661 seconds are
  // 01:01:01, and 250000000 ns are the .250.
  const timespec time{86400 * 365 + 3661, 250000000};
  char buf[1024];
  // 4294967295 is the largest 32-bit number. Printed as signed it would come out as -1.
  ASSERT_TRUE(StampedStateJson(st, time, 4294967295u, buf, sizeof buf));
  // Searching backwards from position 0 can only match at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(std::string(buf).rfind(R"({"time":"1971-01-01T01:01:01.250Z","seq":4294967295,"mode":0,)", 0), 0u)
      << buf;
  char plain[1024];
  ASSERT_TRUE(StateJson(st, plain, sizeof plain));
  // Behind the time and the number, the stamped text must equal the plain one without its opening
  // brace, which plain + 1 skips. The two forms can therefore not drift apart.
  EXPECT_STREQ(buf + std::strlen(R"({"time":"1971-01-01T01:01:01.250Z","seq":4294967295,)"), plain + 1);
  // The 2 is the key's index counted from 0, which gives "F3".
  MqttEvent ev{time, EventKind::Key, MsgKind::None, 2, 0, true};
  ASSERT_TRUE(NumberedEventJson(ev, 17, buf, sizeof buf));
  EXPECT_STREQ(buf, R"({"time":"1971-01-01T01:01:01.250Z","seq":17,"event":"key","key":"F3","pressed":true})");
  // Cut or of no known kind: never sent.
  EXPECT_FALSE(StampedStateJson(st, time, 1, buf, 40));
  ev.kind = static_cast<EventKind>(99);
  EXPECT_FALSE(NumberedEventJson(ev, 1, buf, sizeof buf));
}

TEST(MqttState, ScreensByModeAndMessagesByCode) {
  EXPECT_STREQ(ScreenName(26), "plunge setting");
  EXPECT_STREQ(ScreenName(255), "start-up");
  for (uint8_t unknown : {7, 13, 200}) EXPECT_STREQ(ScreenName(unknown), "unknown mode");
  // Error 57 and the two warnings have no wording of their own and fall back to the kind and the
  // number. Error 12 is different: its text is empty on purpose, not missing.
  char scratch[32];
  EXPECT_STREQ(MessageText(MsgKind::Error, 57, scratch, sizeof scratch), "ERROR 57");
  EXPECT_STREQ(MessageText(MsgKind::Error, 12, scratch, sizeof scratch), "");   // a red strip, no word
  EXPECT_STREQ(MessageText(MsgKind::Warning, 130, scratch, sizeof scratch), "WARNING 130");
  EXPECT_STREQ(MessageText(MsgKind::Warning, 255, scratch, sizeof scratch), "WARNING 255");
}

// The two states differ in the link, the message, one key and the switch, which makes five events:
// a changed message ends the old one and begins the new one.
TEST(MqttState, EventsLeadFromOneStateToTheNext) {
  MqttState a, b;
  a.msg = MsgKind::Error;
  a.code = 25;
  b.msg = MsgKind::Warning;
  b.code = 104;
  b.linkLost = true;
  b.keys[1] = true;
  b.sw = 3;
  a.sw = 2;
  MqttEvent ev[8];
  // Every event from one comparison carries the time given here; 5000000 ns are the .005 in the
  // texts below.
  size_t n = StateEvents(a, b, timespec{86400 * 365, 5000000}, ev, 8);
  std::string all;
  // The events are joined one to a line, so the comparison covers their order and number as well
  // as their wording. The ending of the old message must come before the start of the new one.
  for (size_t i = 0; i < n; ++i) {
    char buf[256];
    ASSERT_TRUE(EventJson(ev[i], buf, sizeof buf));
    all += std::string(buf) + "\n";
  }
  EXPECT_EQ(all,
            R"({"time":"1971-01-01T00:00:00.005Z","event":"link","link":"lost"})"
            "\n"
            R"({"time":"1971-01-01T00:00:00.005Z","event":"message","kind":"error","code":25,)"
            R"("text":"ERROR 25: Servo X vypnuto s chybou","active":false})"
            "\n"
            R"({"time":"1971-01-01T00:00:00.005Z","event":"message","kind":"warning","code":104,)"
            R"("text":"Čekání 1","active":true})"
            "\n"
            R"({"time":"1971-01-01T00:00:00.005Z","event":"key","key":"F2","pressed":true})"
            "\n"
            R"({"time":"1971-01-01T00:00:00.005Z","event":"switch","switch":3,"from":2})"
            "\n");
  // Equal states give no event, even with a message, a lost link and a pressed key standing in
  // both.
  EXPECT_EQ(StateEvents(b, b, {}, ev, 8), 0u);
  // Five events are due here but the count returned is 2, so a caller can use it directly as the
  // number of filled entries.
  EXPECT_EQ(StateEvents(a, b, {}, ev, 2), 2u) << "never more than there is room for";
}

// What the strip shows is what the state says: the notice before any error,
// the empty text of codes 10 to 19 with its code, and in mode 8 the first
// window's VAR under its own name.
TEST(MqttState, TheMessageAndTheFirstWindowAsTheScreenShowsThem) {
  struct Case {
    // Only bit 0 of BITY brings up the notice. 0x01 hides error 45 behind it, while 0xFE, with the
    // seven other bits set, lets the error through.
    uint8_t mode, bity, errod;
    // The fragment runs on into the name of the next member, so it also shows which value the
    // first window gives: "x" in modes 0 and 22, "var" in mode 8.
    const char* message;   // the state's "message" member up to "x" or "var"
  } cases[] = {
      {0, 0x01, 45,
       R"("message":{"kind":"notice","text":"POZOR, některá data nebo polohy os mohou být změněny"},"x")"},
      {0, 0xFE, 45, R"("message":{"kind":"error","code":45,"text":"ERROR 45: Objížďka je příliš malá"},"x")"},
      {0, 0, 12, R"("message":{"kind":"error","code":12,"text":""},"x")"},
      {22, 0, 130, R"("message":{"kind":"warning","code":130,"text":"WARNING 130"},"x")"},
      {8, 0, 0, R"("message":null,"var":-1.250,"z")"},
  };
  for (const Case& c : cases) {
    ResetRecords();
    DATA3.REZIM = c.mode;
    DATA3.BITY = c.bity;
    DATA3.ERROD = c.errod;
    // VAR and X are both set in every case and differ, so the mode alone decides which is written.
    // In mode 8 the -1250 must appear as -1.250, not X's 0.777.
    Put24(DATA3.VAR, -1250);
    X = 777;
    MqttState st;
    TakeState(&st);
    char buf[1024];
    ASSERT_TRUE(StateJson(st, buf, sizeof buf));
    EXPECT_NE(std::strstr(buf, c.message), nullptr) << buf;
  }
  // The notice comes and goes as a message event of its own, without a code.
  MqttState plain, notice;
  notice.msg = MsgKind::Notice;
  MqttEvent ev[4];
  ASSERT_EQ(StateEvents(plain, notice, {}, ev, 4), 1u);
  char buf[256];
  ASSERT_TRUE(EventJson(ev[0], buf, sizeof buf));
  // "text" directly after "kind" is what shows that no "code" member was written.
  EXPECT_NE(std::strstr(buf, R"("event":"message","kind":"notice","text":"POZOR, )"), nullptr) << buf;
  EXPECT_NE(std::strstr(buf, R"(změněny","active":true})"), nullptr) << buf;
  ResetRecords();
  X = 0;
}

// The axes' unit is the controller's parameter P17, as the parameter list
// shows it: known once the parameter memory has arrived, whatever its bytes
// said before.
TEST(MqttState, TheUnitOfTheAxesOnceTheParameterMemoryHasArrived) {
  struct Case {
    // One bit for each record, DATA1 in bit 0, so DATA2 is 0x02. All six are 0x3F, and 0x3D is
    // 0x3F without DATA2.
    uint8_t in;     // RecordsIn
    // 0 is millimetres; 1 and 0xFF both give inches.
    uint8_t p17;    // EEPROM byte 24
    AxisUnit unit;
    const char* text;
  } cases[] = {
      {0, 0, AxisUnit::Unknown, nullptr},
      {0, 1, AxisUnit::Unknown, nullptr},
      {0x3D, 1, AxisUnit::Unknown, nullptr},   // every record but DATA2
      {0x02, 0, AxisUnit::Millimetre, "mm"},
      {0x02, 1, AxisUnit::Inch, "in"},
      {0x3F, 0xFF, AxisUnit::Inch, "in"},
  };
  for (const Case& c : cases) {
    ResetRecords();
    RecordsIn = c.in;
    // The byte is written even where DATA2 has not arrived, so an Unknown there can only come from
    // RecordsIn and not from the value.
    DATA2.EEPROM[24] = c.p17;
    DATA2.EEPROM[23] = DATA2.EEPROM[25] = 1;   // its neighbours say nothing of it
    MqttState st;
    TakeState(&st);
    // The casts make the failure message show numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(st.unit, c.unit) << int(c.in) << " " << int(c.p17);
    const char* text = AxisUnitText(st.unit);
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text, nullptr);
    }
  }
  EXPECT_EQ(AxisUnitText(static_cast<AxisUnit>(7)), nullptr) << "any other byte";
  ResetRecords();
}

// The settings, read from an environment of the test's own.
std::map<std::string, std::string> gEnv;
// Stands in for getenv: nullptr for a name that is not set, otherwise the text held by gEnv. The
// pointer is good only until that entry or the whole map is changed, so gEnv is filled before
// ReadMqttConfig is called and left alone during the call.
const char* TestEnv(const char* name) {
  auto it = gEnv.find(name);
  return it == gEnv.end() ? nullptr : it->second.c_str();
}

// This program's own resolver: the settings are decided without a lookup, so
// that no name server's answer can make a name look local.
int gLookups = 0;
// Defined with C linkage under the library's own name, so that calls linked to this program land
// here. Every lookup is counted and fails, and the count is never set back.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** out) {
  ++gLookups;
  *out = nullptr;
  return EAI_FAIL;
}

TEST(MqttConfig, BrokerPrefixAndCredentials) {
  std::string dir = TempDir("mqttcfg");
  std::string secret = dir + "/secret", open = dir + "/open", group = dir + "/group",
              groupw = dir + "/groupw", link = dir + "/link";
  // The password contains a quote and the line ends in CR LF with another line behind it. The
  // value expected further down is pa"ss, so both line-end bytes and the second line must be
  // dropped.
  for (const std::string& f : {secret, open, group, groupw}) std::ofstream(f) << "pa\"ss\r\nsecond line\n";
  // The modes are set explicitly because those of a new file depend on the umask. 0604 lets others
  // read, 0640 lets the group read and 0620 lets the group write, and each must be refused.
  chmod(secret.c_str(), 0600);
  chmod(open.c_str(), 0604);
  chmod(group.c_str(), 0640);
  chmod(groupw.c_str(), 0620);
  // The link leads to the file that is otherwise accepted, so its refusal can only be due to the
  // link.
  ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
  auto pw = [&](const char* broker, const std::string& file) {
    return std::map<std::string, std::string>{
        {"M74CLCD_MQTT", broker}, {"M74CLCD_MQTT_USER", "u"}, {"M74CLCD_MQTT_PASSWORD_FILE", file}};
  };
  struct Case {
    std::map<std::string, std::string> env;
    // An address in brackets may carry a port: "[::1]:99" is ::1 and 99. A bare one with several
    // colons, such as "fd00::5", is taken whole as the host.
    const char* host;
    // Without a port in the setting it is 1883, or 8883 once a CA file is given.
    int port;
    // nullptr in an accepted case stands for the default prefix, which depends on the machine.
    const char* prefix;
    const char* error;   // nullptr: accepted
    const char* address = nullptr;   // what is connected to, when not the host
  } cases[] = {
      {{{"M74CLCD_MQTT", "broker"}}, "broker", 1883, nullptr, nullptr},
      {{{"M74CLCD_MQTT", "broker:1884"}, {"M74CLCD_MQTT_TOPIC", "shop/line4"}}, "broker", 1884, "shop/line4",
       nullptr},
      {{{"M74CLCD_MQTT", "[::1]:99"}}, "::1", 99, nullptr, nullptr},
      {{{"M74CLCD_MQTT", "fd00::5"}}, "fd00::5", 1883, nullptr, nullptr},
      {{{"M74CLCD_MQTT", "broker"}, {"M74CLCD_MQTT_CAFILE", "/etc/ca.pem"}}, "broker", 8883, nullptr, nullptr},
      {{{"M74CLCD_MQTT", "broker:0"}}, nullptr, 0, nullptr, "not a broker"},
      {{{"M74CLCD_MQTT", "broker:70000"}}, nullptr, 0, nullptr, "not a broker"},
      {{{"M74CLCD_MQTT", ":1883"}}, nullptr, 0, nullptr, "not a broker"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_TOPIC", "shop/#"}}, nullptr, 0, nullptr, "not a topic prefix"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_TOPIC", std::string(300, 'a')}}, nullptr, 0, nullptr, "too long"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_PASSWORD_FILE", secret}}, nullptr, 0, nullptr,
       "needs M74CLCD_MQTT_USER"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_USER", "u"}, {"M74CLCD_MQTT_PASSWORD_FILE", secret}}, nullptr, 0,
       nullptr, "only over TLS"},
      {pw("127.0.0.1", open), nullptr, 0, nullptr, "may be read by others"},
      {pw("127.0.0.1", group), nullptr, 0, nullptr, "may be read by others"},
      {pw("127.0.0.1", groupw), nullptr, 0, nullptr, "may be changed by others"},
      {pw("127.0.0.1", link), nullptr, 0, nullptr, "is a symbolic link"},
      // Loopback: numeric 127.0.0.0/8, ::1 or localhost (then 127.0.0.1), nothing else.
      {pw("127.0.0.1:1884", secret), "127.0.0.1", 1884, nullptr, nullptr},
      {pw("127.255.0.254", secret), "127.255.0.254", 1883, nullptr, nullptr},
      {pw("[::1]:99", secret), "::1", 99, nullptr, nullptr},
      {pw("LocalHost", secret), "LocalHost", 1883, nullptr, nullptr, "127.0.0.1"},
      {pw("127.0.0.1.example.com", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("127.example.com", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("127.0.0.256", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("127.0.0.1x", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("127.1", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("localhost.example.com", secret), nullptr, 0, nullptr, "only over TLS"},
      {pw("::ffff:127.0.0.1", secret), nullptr, 0, nullptr, "only over TLS"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_TOPIC", "shop/\x01line"}}, nullptr, 0, nullptr,
       "M74CLCD_MQTT_TOPIC is not a topic prefix"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_TOPIC", "shop/\xC3"}}, nullptr, 0, nullptr,
       "M74CLCD_MQTT_TOPIC is not a topic prefix"},
      {{{"M74CLCD_MQTT", "localhost"}, {"M74CLCD_MQTT_USER", "u"}, {"M74CLCD_MQTT_PASSWORD_FILE", dir}},
       nullptr, 0, nullptr, "not a plain file"},
      {{{"M74CLCD_MQTT", "b"}, {"M74CLCD_MQTT_USER", "u"}, {"M74CLCD_MQTT_CAFILE", "/ca.pem"},
        {"M74CLCD_MQTT_PASSWORD_FILE", dir + "/missing"}},
       nullptr, 0, nullptr, "cannot open the password file"},
  };
  for (const Case& c : cases) {
    // The whole environment is replaced, so no setting of the case before can leak into this one.
    gEnv = c.env;
    SCOPED_TRACE(c.env.at("M74CLCD_MQTT"));
    MqttConfig cfg;
    char error[kErrorBytes] = "";
    bool ok = ReadMqttConfig(&cfg, error, sizeof error, TestEnv);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::strstr(error, c.error), nullptr) << error;
      // After a refusal only the message is checked; the contents of cfg are not looked at.
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_STREQ(cfg.host, c.host);
    EXPECT_STREQ(cfg.address, c.address ? c.address : c.host);
    EXPECT_EQ(cfg.port, c.port);
    // Only the fixed start of the default prefix is compared here. The rest is worked out below,
    // where openssl and the machine id are at hand.
    if (c.prefix) EXPECT_STREQ(cfg.prefix, c.prefix);
    else EXPECT_EQ(std::strncmp(cfg.prefix, "m74clcd/", 8), 0) << cfg.prefix;
  }
  // The default: the host name and 8 hex digits of an HMAC-SHA256 of the
  // machine's id, as openssl makes it.
  if (access("/usr/bin/openssl", X_OK) == 0 && access("/etc/machine-id", R_OK) == 0) {
    gEnv = {{"M74CLCD_MQTT", "broker"}};
    MqttConfig cfg;
    char error[kErrorBytes] = "";
    ASSERT_TRUE(ReadMqttConfig(&cfg, error, sizeof error, TestEnv)) << error;
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts
    // it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The machine id is the key and the fixed text is the message. printf adds no newline, which
    // would change the digest, and the shell's $(...) drops the one at the end of the id file. sed
    // removes the label before the digest and cut keeps 8 digits.
    std::string tag = Capture("printf %s \"m74clcd topic prefix\" | openssl dgst -sha256 -hmac "
                              "\"$(cat /etc/machine-id)\" | sed \"s/.*= //\" | cut -c1-8");
    // Eight hex digits and the newline that cut writes. Any other length means that the command
    // failed.
    ASSERT_EQ(tag.size(), 9u) << tag;
    EXPECT_EQ(std::string(cfg.prefix), "m74clcd/" + std::string(host) + "-" + tag.substr(0, 8));
  }
  // The first line of a file only its owner may read.
  gEnv = {{"M74CLCD_MQTT", "127.0.0.1"}, {"M74CLCD_MQTT_USER", "u"}, {"M74CLCD_MQTT_PASSWORD_FILE", secret}};
  MqttConfig cfg;
  char error[kErrorBytes] = "";
  ASSERT_TRUE(ReadMqttConfig(&cfg, error, sizeof error, TestEnv)) << error;
  EXPECT_STREQ(cfg.password, "pa\"ss");
  // The password stays in cfg after reading until this call empties it.
  ForgetPassword(&cfg);
  EXPECT_STREQ(cfg.password, "");
  // TLS checks the certificate against the name as given.
  gEnv = {{"M74CLCD_MQTT", "localhost"}, {"M74CLCD_MQTT_CAFILE", "/ca.pem"}};
  ASSERT_TRUE(ReadMqttConfig(&cfg, error, sizeof error, TestEnv)) << error;
  // Without TLS the loopback name above was swapped for 127.0.0.1. With a CA file it must stay,
  // although the host is the same machine.
  EXPECT_STREQ(cfg.address, "localhost");
  // The count runs from the start of the program, so it covers every setting read up to here,
  // names such as "broker" included.
  EXPECT_EQ(gLookups, 0);
  RemoveTree(dir);
}

// A client certificate and its key: both or neither, with TLS; the key
// checked like the password file, and found to be the certificate's.
TEST(MqttConfig, ClientCertificateAndKey) {
  if (access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
  std::string dir = TempDir("mqttcert");
  // The tools' own output is discarded and "ok" is printed only after success, so comparing with
  // "ok\n" checks the exit status.
  const std::string quiet = " >/dev/null 2>&1 && echo ok";
  const std::string cd = "cd " + dir + " && ";
  // -nodes leaves the key unencrypted, so it can be loaded without a passphrase.
  ASSERT_EQ(Capture(cd + "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
                         " -subj /CN=display" + quiet, 30), "ok\n");
  // A sound key of another type, which must be refused only because it does not belong to the
  // certificate.
  ASSERT_EQ(Capture(cd + "openssl genpkey -algorithm ed25519 -out other.pem" + quiet, 30), "ok\n");
  // The matching key again, but encrypted, so the passphrase is its only obstacle.
  ASSERT_EQ(Capture(cd + "openssl pkey -in key.pem -aes256 -passout pass:secret -out locked.pem" + quiet, 30),
            "ok\n");
  // The keys meant to fail for their contents get 0600, or the permission check would refuse them
  // first. open.pem is the right key with 0644. The certificate is 0640 and still accepted: it is
  // public, and the strict rule holds for the key alone.
  ASSERT_EQ(Capture(cd + "cp key.pem open.pem && chmod 600 key.pem other.pem locked.pem && chmod 644 open.pem"
                         " && chmod 640 cert.pem && ln -s key.pem link.pem && echo ok"), "ok\n");
  const std::string cert = dir + "/cert.pem";
  auto with = [&](const std::string& c, const std::string& k) {
    return std::map<std::string, std::string>{{"M74CLCD_MQTT", "broker"}, {"M74CLCD_MQTT_CAFILE", "/ca.pem"},
                                              {"M74CLCD_MQTT_CERT", c}, {"M74CLCD_MQTT_KEY", k}};
  };
  struct Case {
    // The order of the checks shows in the cases without a CA file: a key without its certificate
    // is reported as such, and the lack of TLS only when both are given.
    std::map<std::string, std::string> env;
    // A std::string, unlike in the test above, because the expected messages contain the temporary
    // directory's path.
    std::string error;   // empty: accepted
  } cases[] = {
      {with(cert, dir + "/key.pem"), ""},
      {with(cert, dir + "/open.pem"), "the key file may be read by others (chmod 600): " + dir + "/open.pem"},
      {with(cert, dir + "/link.pem"), "the key file is a symbolic link (not followed): " + dir + "/link.pem"},
      {with(cert, dir + "/missing.pem"), "cannot open the key file " + dir + "/missing.pem"},
      {with(cert, dir), "the key file is not a plain file: " + dir},
      {with(dir + "/none.pem", dir + "/key.pem"), "the certificate file " + dir + "/none.pem is unusable"},
      {with(dir + "/key.pem", dir + "/key.pem"), "the certificate file " + dir + "/key.pem is unusable"},
      {with(cert, dir + "/other.pem"), "the key file " + dir + "/other.pem is not the key of the certificate"},
      {with(cert, dir + "/locked.pem"), "the key file " + dir + "/locked.pem is unusable (unreadable, encrypted"},
      {{{"M74CLCD_MQTT", "broker"}, {"M74CLCD_MQTT_CAFILE", "/ca.pem"}, {"M74CLCD_MQTT_CERT", cert}},
       "M74CLCD_MQTT_CERT needs M74CLCD_MQTT_KEY"},
      {{{"M74CLCD_MQTT", "broker"}, {"M74CLCD_MQTT_KEY", cert}}, "M74CLCD_MQTT_KEY needs M74CLCD_MQTT_CERT"},
      {{{"M74CLCD_MQTT", "broker"}, {"M74CLCD_MQTT_CERT", cert}, {"M74CLCD_MQTT_KEY", dir + "/key.pem"}},
       "a client certificate needs TLS (M74CLCD_MQTT_CAFILE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    gEnv = c.env;
    // A fresh configuration for each case, so the file names compared below cannot come from an
    // earlier one.
    MqttConfig cfg;
    char error[kErrorBytes] = "";
    const bool ok = ReadMqttConfig(&cfg, error, sizeof error, TestEnv);
    if (!c.error.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::strstr(error, c.error.c_str()), nullptr) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(cfg.certfile, cert);
    EXPECT_EQ(cfg.keyfile, dir + "/key.pem");
  }
  RemoveTree(dir);
}

// The format and, for Sparkplug, the group and the edge node: by default
// "m74clcd" and the topic prefix's last level.
TEST(MqttConfig, TheFormatAndTheSparkplugIds) {
  const std::string sp = "sparkplug";
  struct Case {
    std::map<std::string, std::string> env;
    // Also decides the expected format: with a group, cfg.sparkplug must be true.
    const char* group;   // nullptr: JSON
    // Taken from behind the last slash of the prefix when not set, so "shop/line4/press7" gives
    // "press7", and a prefix without a slash is used whole. "shop/" leaves an empty level, which
    // is refused with a hint to set the node.
    const char* node;
    // The format's name is case-sensitive. An id is refused for a slash, a wildcard such as "+", a
    // control character, broken UTF-8 or a length of 128 bytes; a space and letters beyond ASCII
    // are allowed.
    const char* error = nullptr;
  } cases[] = {
      {{{"M74CLCD_MQTT_FORMAT", "json"}}, nullptr, nullptr},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_TOPIC", "shop/line4/press7"}}, "m74clcd", "press7"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_TOPIC", "press7"}}, "m74clcd", "press7"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_GROUP", "Plant 2"}, {"M74CLCD_MQTT_NODE", "grinder-ž"}},
       "Plant 2", "grinder-ž"},
      {{{"M74CLCD_MQTT_FORMAT", "Sparkplug"}}, nullptr, nullptr, "M74CLCD_MQTT_FORMAT is neither json nor sparkplug"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_GROUP", "a/b"}}, nullptr, nullptr,
       "M74CLCD_MQTT_GROUP is not a Sparkplug group id"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_GROUP", std::string(128, 'g')}}, nullptr, nullptr,
       "M74CLCD_MQTT_GROUP is not"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_NODE", "n+1"}}, nullptr, nullptr,
       "M74CLCD_MQTT_NODE is not a Sparkplug edge node id"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_NODE", "bell\x07"}}, nullptr, nullptr,
       "M74CLCD_MQTT_NODE is not"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_NODE", "\xC3"}}, nullptr, nullptr, "M74CLCD_MQTT_NODE is not"},
      {{{"M74CLCD_MQTT_FORMAT", sp}, {"M74CLCD_MQTT_TOPIC", "shop/"}}, nullptr, nullptr,
       "the topic prefix's last level is no edge node id (set M74CLCD_MQTT_NODE)"},
  };
  for (const Case& c : cases) {
    gEnv = c.env;
    // The broker is the same in every case and is added after the case's settings have replaced
    // the map.
    gEnv["M74CLCD_MQTT"] = "broker";
    MqttConfig cfg;
    char error[kErrorBytes] = "";
    const bool ok = ReadMqttConfig(&cfg, error, sizeof error, TestEnv);
    SCOPED_TRACE(c.error ? c.error : c.node ? c.node : "json");
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::strstr(error, c.error), nullptr) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(cfg.sparkplug, c.group != nullptr);
    // The group and the node have a meaning only for Sparkplug, so a JSON case ends here.
    if (!c.group) continue;
    EXPECT_STREQ(cfg.group, c.group);
    EXPECT_STREQ(cfg.node, c.node);
  }
}

}  // namespace
