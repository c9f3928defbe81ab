// The publisher's settings: broker, topic prefix, user and password, TLS.
#include "mqtt/config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kTopicRoot[] = "m74clcd/";
constexpr char kLongestLeaf[] = "/online";
constexpr mode_t kOthersMayRead = S_IRGRP | S_IROTH, kOthersMayWrite = S_IWGRP | S_IWOTH;
constexpr char kLocalhost[] = "localhost", kLoopbackV4[] = "127.0.0.1";
constexpr uint8_t kLoopbackNet = 127;   // 127.0.0.0/8
constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7F;
// The machine's own id (systemd's), 32 hex digits, new on each installed
// system. It is meant to stay private, so the prefix holds only a digest of
// it made for this program: what systemd calls an application-specific id.
constexpr char kMachineIdFile[] = "/etc/machine-id";
constexpr size_t kMachineIdChars = 32;
constexpr char kMachineTagKey[] = "m74clcd topic prefix";
constexpr size_t kMachineTagBytes = 4;   // 8 hex digits: clones told apart, the name still short

const char* Env(const char* (*getenv)(const char*), const char* name) {
  const char* v = getenv ? getenv(name) : std::getenv(name);
  return v && *v ? v : nullptr;
}

bool Fail(char* error, size_t cap, const char* what, const char* detail = "") {
  std::snprintf(error, cap, "%s%s", what, detail);
  return false;
}

bool Copy(char* dst, size_t cap, const char* src) {
  size_t n = std::strlen(src);
  if (n >= cap) return false;
  std::memcpy(dst, src, n + 1);
  return true;
}

// "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT"; a bare address with several
// colons is an IPv6 address without a port.
bool ParseBroker(const char* text, MqttConfig* cfg) {
  const char* end = nullptr;
  const char* port = nullptr;
  const char* host = text;
  if (*text == '[') {
    host = text + 1;
    end = std::strchr(host, ']');
    if (!end || (end[1] != 0 && end[1] != ':')) return false;
    if (end[1] == ':') port = end + 2;
  } else {
    const char* colon = std::strchr(text, ':');
    bool single = colon && !std::strchr(colon + 1, ':');
    end = single ? colon : text + std::strlen(text);
    if (single) port = colon + 1;
  }
  size_t n = static_cast<size_t>(end - host);
  if (n == 0 || n >= sizeof cfg->host) return false;
  std::memcpy(cfg->host, host, n);
  cfg->host[n] = 0;
  if (!port) return true;
  char* stop = nullptr;
  long p = std::strtol(port, &stop, 10);
  if (stop == port || *stop || p < 1 || p > 65535) return false;
  cfg->port = static_cast<int>(p);
  return true;
}

// "-" and 8 hex digits of the machine's id, or "" when it has none: two
// systems cloned from one image under one host name still differ here, once
// each has been given an id of its own.
constexpr size_t kMachineTagText = 1 + 2 * kMachineTagBytes + 1;
void MachineTag(char (&tag)[kMachineTagText]) {
  tag[0] = 0;
  char id[kMachineIdChars + 1] = {};
  FILE* f = std::fopen(kMachineIdFile, "re");
  const size_t n = f ? std::fread(id, 1, kMachineIdChars, f) : 0;
  if (f) std::fclose(f);
  if (n != kMachineIdChars || std::strspn(id, "0123456789abcdef") != kMachineIdChars) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!HMAC(EVP_sha256(), id, static_cast<int>(kMachineIdChars),
            reinterpret_cast<const unsigned char*>(kMachineTagKey), sizeof kMachineTagKey - 1, digest, &len) ||
      len < kMachineTagBytes)
    return;
  std::snprintf(tag, sizeof tag, "-%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
}

// m74clcd/<host name>-<machine tag>, with the characters a topic level may
// not hold, and any byte outside printable ASCII, replaced.
void DefaultPrefix(MqttConfig* cfg) {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) std::strcpy(name, "display");
  for (char* c = name; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (*c == '/' || *c == '+' || *c == '#' || u < kFirstPrintable || u >= kDelete) *c = '_';
  }
  char tag[kMachineTagText];
  MachineTag(tag);
  std::snprintf(cfg->prefix, sizeof cfg->prefix, "%s%s%s", kTopicRoot, name, tag);
}

bool PrefixOk(const char* prefix) {
  char topic[kTopicBytes + sizeof kLongestLeaf];
  std::snprintf(topic, sizeof topic, "%s%s", prefix, kLongestLeaf);
  // The library's UTF-8 check also refuses control characters.
  return std::strlen(prefix) + sizeof kLongestLeaf <= kTopicBytes &&
         mosquitto_pub_topic_check(topic) == MOSQ_ERR_SUCCESS &&
         mosquitto_validate_utf8(topic, static_cast<int>(std::strlen(topic))) == MOSQ_ERR_SUCCESS;
}

// A Sparkplug group or edge node id: a topic level of its own, so no "/",
// "+" or "#", nothing outside printable text, and well-formed UTF-8.
bool SparkplugIdOk(const char* id) {
  const size_t n = std::strlen(id);
  if (n == 0 || n >= kSparkplugIdBytes || std::strpbrk(id, "/+#")) return false;
  for (const char* c = id; *c; ++c)
    if (static_cast<unsigned char>(*c) < kFirstPrintable || static_cast<unsigned char>(*c) == kDelete) return false;
  return mosquitto_validate_utf8(id, static_cast<int>(n)) == MOSQ_ERR_SUCCESS;
}

constexpr char kDefaultGroup[] = "m74clcd";
constexpr char kJson[] = "json", kSparkplug[] = "sparkplug";

// The format, and for Sparkplug the group and the node: by default the last
// level of the topic prefix.
bool ReadFormat(const char* (*getenv)(const char*), MqttConfig* cfg, char* error, size_t cap) {
  const char* format = Env(getenv, "M74CLCD_MQTT_FORMAT");
  if (format && std::strcmp(format, kJson) != 0 && std::strcmp(format, kSparkplug) != 0)
    return Fail(error, cap, "M74CLCD_MQTT_FORMAT is neither json nor sparkplug: ", format);
  cfg->sparkplug = format && std::strcmp(format, kSparkplug) == 0;
  const char* group = Env(getenv, "M74CLCD_MQTT_GROUP");
  const char* node = Env(getenv, "M74CLCD_MQTT_NODE");
  if (!cfg->sparkplug) return true;
  const char* last = std::strrchr(cfg->prefix, '/');
  if (!node) node = last ? last + 1 : cfg->prefix;
  if (!SparkplugIdOk(group ? group : kDefaultGroup))
    return Fail(error, cap, "M74CLCD_MQTT_GROUP is not a Sparkplug group id ",
                "(no /, +, #, control characters or broken UTF-8, at most 127 bytes)");
  if (!SparkplugIdOk(node))
    return Fail(error, cap, Env(getenv, "M74CLCD_MQTT_NODE") ? "M74CLCD_MQTT_NODE is not a Sparkplug edge node id "
                                                              : "the topic prefix's last level is no edge node id "
                                                                "(set M74CLCD_MQTT_NODE) ",
                "(no /, +, #, control characters or broken UTF-8, at most 127 bytes)");
  std::strcpy(cfg->group, group ? group : kDefaultGroup);
  std::strcpy(cfg->node, node);
  return true;
}

// A file of secrets (the password, the client's private key), and what is
// said of it when it is unfit: from the error of its opening, and from its
// kind and mode.
struct SecretFile {
  const char* link;
  const char* open;
  const char* notPlain;
  const char* othersWrite;
  const char* othersRead;
  const char* read;
};
constexpr SecretFile kPasswordFile = {
    "the password file is a symbolic link (not followed): ", "cannot open the password file ",
    "the password file is not a plain file: ", "the password file may be changed by others (chmod 600): ",
    "the password file may be read by others (chmod 600): ", "cannot read the password file "};
constexpr SecretFile kKeyFile = {
    "the key file is a symbolic link (not followed): ", "cannot open the key file ",
    "the key file is not a plain file: ", "the key file may be changed by others (chmod 600): ",
    "the key file may be read by others (chmod 600): ", "cannot read the key file "};

const char* ModeProblem(const SecretFile& kind, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return kind.notPlain;
  if (st.st_mode & kOthersMayWrite) return kind.othersWrite;
  if (st.st_mode & kOthersMayRead) return kind.othersRead;
  return nullptr;
}

// A descriptor of a file that only its owner may read or write, or -1 with
// the reason. What is read is read through it, so that the file cannot be
// swapped between the check and the reading.
int OpenSecret(const SecretFile& kind, const char* path, char* error, size_t cap) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    Fail(error, cap, errno == ELOOP ? kind.link : kind.open, path);
    return -1;
  }
  struct stat st;
  const char* problem = fstat(fd, &st) == 0 ? ModeProblem(kind, st) : kind.read;
  if (!problem) return fd;
  close(fd);
  Fail(error, cap, problem, path);
  return -1;
}

// The first line of the password file.
bool ReadPassword(const char* path, MqttConfig* cfg, char* error, size_t cap) {
  int fd = OpenSecret(kPasswordFile, path, error, cap);
  if (fd < 0) return false;
  ssize_t n = read(fd, cfg->password, sizeof cfg->password - 1);
  close(fd);
  if (n < 0) return Fail(error, cap, kPasswordFile.read, path);
  cfg->password[n] = 0;
  cfg->password[std::strcspn(cfg->password, "\r\n")] = 0;
  cfg->hasPassword = true;
  return true;
}

// A passphrase is never asked for: an encrypted key is refused.
int NoPassphrase(char*, int, int, void*) { return 0; }

// The client's certificate: a PEM file with one; nullptr when it has none.
X509* ReadCertificate(const char* path) {
  BIO* bio = BIO_new_file(path, "r");
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, NoPassphrase, nullptr) : nullptr;
  BIO_free(bio);
  return cert;
}

// The client's private key, read through the checked descriptor: that it is
// a key, unencrypted, and the certificate's. The library opens it again by
// its name when it connects.
constexpr size_t kKeyFileBytes = 64 * 1024;   // far more than a PEM key of any size
bool KeyFits(const char* keyPath, X509* cert, const char* certPath, char* error, size_t cap) {
  int fd = OpenSecret(kKeyFile, keyPath, error, cap);
  if (fd < 0) return false;
  static char text[kKeyFileBytes];
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  BIO* bio = n > 0 ? BIO_new_mem_buf(text, static_cast<int>(n)) : nullptr;
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr) : nullptr;
  BIO_free(bio);
  explicit_bzero(text, sizeof text);
  const bool ours = key && X509_check_private_key(cert, key) == 1;
  EVP_PKEY_free(key);
  if (!key)
    std::snprintf(error, cap, "the key file %.200s is unusable (unreadable, encrypted or no private key)", keyPath);
  else if (!ours)
    std::snprintf(error, cap, "the key file %.150s is not the key of the certificate %.150s", keyPath, certPath);
  return ours;
}

// M74CLCD_MQTT_CERT and M74CLCD_MQTT_KEY: both or neither, and only with TLS.
bool ReadClientCertificate(const char* (*getenv)(const char*), MqttConfig* cfg, char* error, size_t cap) {
  const char* cert = Env(getenv, "M74CLCD_MQTT_CERT");
  const char* key = Env(getenv, "M74CLCD_MQTT_KEY");
  if (!cert && !key) return true;
  if (!cert || !key)
    return Fail(error, cap, cert ? "M74CLCD_MQTT_CERT needs M74CLCD_MQTT_KEY"
                                 : "M74CLCD_MQTT_KEY needs M74CLCD_MQTT_CERT");
  if (!cfg->cafile[0]) return Fail(error, cap, "a client certificate needs TLS (M74CLCD_MQTT_CAFILE)");
  if (!Copy(cfg->certfile, sizeof cfg->certfile, cert)) return Fail(error, cap, "M74CLCD_MQTT_CERT is too long");
  if (!Copy(cfg->keyfile, sizeof cfg->keyfile, key)) return Fail(error, cap, "M74CLCD_MQTT_KEY is too long");
  X509* x509 = ReadCertificate(cert);
  if (!x509) {
    std::snprintf(error, cap, "the certificate file %.200s is unusable (missing, unreadable or no certificate)",
                  cert);
    return false;
  }
  const bool ok = KeyFits(key, x509, cert, error, cap);
  X509_free(x509);
  return ok;
}

// Without TLS a password crosses the network in the clear; only a broker on
// this machine may have it so: a numeric address in 127.0.0.0/8, ::1, or
// `localhost`, which is then connected to as 127.0.0.1 rather than looked up.
// A name is never resolved to decide: a name server could answer anything.
bool Loopback(const char* host) {
  in_addr v4;
  in6_addr v6;
  if (inet_pton(AF_INET, host, &v4) == 1)
    return reinterpret_cast<const uint8_t*>(&v4.s_addr)[0] == kLoopbackNet;
  if (inet_pton(AF_INET6, host, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return strcasecmp(host, kLocalhost) == 0;
}

}  // namespace

bool MqttWanted() { return Env(nullptr, "M74CLCD_MQTT") != nullptr; }

bool ReadMqttConfig(MqttConfig* cfg, char* error, size_t cap, const char* (*getenv)(const char*)) {
  *cfg = MqttConfig{};
  const char* broker = Env(getenv, "M74CLCD_MQTT");
  if (!broker) return Fail(error, cap, "M74CLCD_MQTT is not set");
  const char* cafile = Env(getenv, "M74CLCD_MQTT_CAFILE");
  if (cafile && !Copy(cfg->cafile, sizeof cfg->cafile, cafile))
    return Fail(error, cap, "M74CLCD_MQTT_CAFILE is too long");
  cfg->port = cafile ? kTlsPort : kPlainPort;
  if (!ParseBroker(broker, cfg)) return Fail(error, cap, "not a broker (HOST[:PORT]): ", broker);
  const bool local = !cafile && strcasecmp(cfg->host, kLocalhost) == 0;
  std::strcpy(cfg->address, local ? kLoopbackV4 : cfg->host);
  const char* prefix = Env(getenv, "M74CLCD_MQTT_TOPIC");
  if (prefix && !Copy(cfg->prefix, sizeof cfg->prefix, prefix))
    return Fail(error, cap, "M74CLCD_MQTT_TOPIC is too long");
  if (!prefix) DefaultPrefix(cfg);
  if (!PrefixOk(cfg->prefix))
    return Fail(error, cap, prefix ? "M74CLCD_MQTT_TOPIC is not a topic prefix "
                                   : "the host name makes no topic prefix ",
                "(no +, #, control characters or broken UTF-8, at most 248 bytes)");
  if (!ReadFormat(getenv, cfg, error, cap) || !ReadClientCertificate(getenv, cfg, error, cap)) return false;
  const char* user = Env(getenv, "M74CLCD_MQTT_USER");
  if (user && !Copy(cfg->user, sizeof cfg->user, user))
    return Fail(error, cap, "M74CLCD_MQTT_USER is too long");
  const char* password = Env(getenv, "M74CLCD_MQTT_PASSWORD_FILE");
  if (!password) return true;
  if (!user) return Fail(error, cap, "a password file needs M74CLCD_MQTT_USER");
  if (!cafile && !Loopback(cfg->host))
    return Fail(error, cap, "a password is sent only over TLS (M74CLCD_MQTT_CAFILE) to ", cfg->host);
  return ReadPassword(password, cfg, error, cap);
}

void ForgetPassword(MqttConfig* cfg) {
  explicit_bzero(cfg->password, sizeof cfg->password);
}
