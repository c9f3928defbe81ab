// The extras' settings, as they come from outside: the values of the
// M74CLCD_* variables the remote view and the publisher parse, and the first
// lines of their password files. An input is up to seven fields separated by
// NUL bytes: M74CLCD_VNC, the remote view's password file, M74CLCD_MQTT,
// M74CLCD_MQTT_CAFILE, M74CLCD_MQTT_TOPIC, M74CLCD_MQTT_USER and the
// publisher's password file (a field missing: the variable unset; a password
// file's field is its content, written into the working folder owner-only).
// Besides the sanitizers it checks what a setting taken must hold: ports
// 1..65535, every text terminated inside its capacity, a password without
// its line end (an LF, or CR LF) and no longer than allowed, a reason for
// every refusal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_count.h"
#include "fuzz_workdir.h"
#include "mqtt/config.h"
#include "remote/config.h"

namespace {
enum Field { kVnc, kVncPassword, kMqtt, kCafile, kTopic, kUser, kMqttPassword, kFields };
constexpr size_t kFieldBytes = 4096 + 64;   // longer than any capacity, so every limit is met
constexpr char kVncPasswordFile[] = "vnc.pass";
constexpr char kMqttPasswordFile[] = "mqtt.pass";
constexpr int kPortMax = 65535;

char field[kFields][kFieldBytes];
bool given[kFields];
size_t length[kFields];

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings fuzz: %s\n", what);
  std::abort();
}

bool Terminated(const char* text, size_t cap) { return std::memchr(text, 0, cap) != nullptr; }

void Split(const uint8_t* data, size_t size) {
  for (int f = 0; f < kFields; ++f) given[f] = false;
  size_t at = 0;
  for (int f = 0; f < kFields && at < size; ++f) {
    size_t n = 0;
    while (at < size && data[at] != 0 && n + 1 < kFieldBytes) field[f][n++] = static_cast<char>(data[at++]);
    while (at < size && data[at] != 0) ++at;   // what does not fit is dropped
    field[f][n] = 0;
    length[f] = n;
    given[f] = true;
    ++at;
  }
}

void WriteFile(const char* name, Field f) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "a password file cannot be made");
  bool ok = write(fd, field[f], length[f]) == static_cast<ssize_t>(length[f]);
  close(fd);
  Check(ok, "a password file cannot be written");
}

const char* Env(const char* name) {
  struct Variable {
    const char* name;
    Field field;
  };
  static const Variable kVariables[] = {{"M74CLCD_MQTT", kMqtt},
                                        {"M74CLCD_MQTT_CAFILE", kCafile},
                                        {"M74CLCD_MQTT_TOPIC", kTopic},
                                        {"M74CLCD_MQTT_USER", kUser}};
  for (const Variable& v : kVariables)
    if (std::strcmp(name, v.name) == 0) return given[v.field] ? field[v.field] : nullptr;
  if (std::strcmp(name, "M74CLCD_MQTT_PASSWORD_FILE") == 0)
    return given[kMqttPassword] ? kMqttPasswordFile : nullptr;
  return nullptr;
}

void Remote() {
  RemoteListen where;
  if (given[kVnc] && RemoteParseListen(field[kVnc], &where)) {
    Check(where.port >= 1 && where.port <= kPortMax, "a listening port out of range");
    Check(Terminated(where.host, sizeof where.host) && where.host[0] != 0, "no listening address");
  }
  if (!given[kVncPassword]) return;
  WriteFile(kVncPasswordFile, kVncPassword);
  char password[kRemotePasswordMax + 1];
  if (const char* why = RemoteReadPassword(kVncPasswordFile, password)) {
    Check(why[0] != 0 && password[0] == 0, "a refused password file without a reason, or a password kept");
    return;
  }
  size_t n = std::strlen(password);
  Check(n >= 1 && n <= kRemotePasswordMax, "a password of no or too many characters");
  Check(std::strchr(password, '\n') == nullptr, "a line end in the password");
  Check(std::memcmp(password, field[kVncPassword], n) == 0, "a password not from the first line");
}

void Mqtt() {
  if (!given[kMqtt]) return;
  if (given[kMqttPassword]) WriteFile(kMqttPasswordFile, kMqttPassword);
  static MqttConfig cfg;
  char error[kErrorBytes];
  if (!ReadMqttConfig(&cfg, error, sizeof error, Env)) {
    Check(Terminated(error, sizeof error) && error[0] != 0, "a refusal without a reason");
    return;
  }
  Check(cfg.port >= 1 && cfg.port <= kPortMax, "a broker port out of range");
  Check(Terminated(cfg.host, sizeof cfg.host) && cfg.host[0] != 0, "no broker");
  Check(Terminated(cfg.prefix, sizeof cfg.prefix) && cfg.prefix[0] != 0, "no topic prefix");
  Check(Terminated(cfg.user, sizeof cfg.user) && Terminated(cfg.cafile, sizeof cfg.cafile),
        "a text unterminated");
  if (!cfg.hasPassword) return;
  Check(cfg.user[0] != 0, "a password without a user");
  Check(Terminated(cfg.password, sizeof cfg.password), "the password unterminated");
  Check(std::strpbrk(cfg.password, "\r\n") == nullptr, "a line end in the password");
  ForgetPassword(&cfg);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzx::EnterWorkDir(*argc, *argv);
  fuzzx::CountAs("settings", "sets of settings read");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Split(data, size);
  fuzzx::CountOne();
  Remote();
  Mqtt();
  return 0;
}
