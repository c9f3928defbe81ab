// Parsing M74CLCD_VNC and reading the password file.
#include "remote/config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr char kLocalhost[] = "localhost";
constexpr char kLoopback4[] = "127.0.0.1";
constexpr int kPortMax = 65535;
constexpr size_t kPortDigitsMax = 5;
// The file is read only this far: the first line is all that counts.
constexpr size_t kPasswordReadMax = kRemotePasswordMax + 2;

// A decimal port 1..65535, digits only.
bool ParsePort(const char* s, int* port) {
  size_t n = std::strlen(s);
  if (n == 0 || n > kPortDigitsMax) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  if (v < 1 || v > kPortMax) return false;
  *port = v;
  return true;
}

bool SetHost(const char* s, size_t n, RemoteListen* out) {
  if (n == 0 || n >= kRemoteHostMax) return false;
  std::memcpy(out->host, s, n);
  out->host[n] = '\0';
  return true;
}

// The address part: numeric only, so no name lookup decides where it listens.
bool ParseHost(const char* s, size_t n, RemoteListen* out) {
  if (n == sizeof kLocalhost - 1 && std::strncmp(s, kLocalhost, n) == 0) {
    s = kLoopback4;
    n = sizeof kLoopback4 - 1;
  }
  out->ipv6 = n >= 2 && s[0] == '[' && s[n - 1] == ']';
  if (out->ipv6 ? !SetHost(s + 1, n - 2, out) : !SetHost(s, n, out)) return false;
  if (out->ipv6) {
    in6_addr a;
    if (inet_pton(AF_INET6, out->host, &a) != 1) return false;
    out->loopback = IN6_IS_ADDR_LOOPBACK(&a);
    return true;
  }
  in_addr a;
  if (inet_pton(AF_INET, out->host, &a) != 1) return false;
  out->loopback = (ntohl(a.s_addr) >> 24) == IN_LOOPBACKNET;
  return true;
}
}  // namespace

bool RemoteParseListen(const char* text, RemoteListen* out) {
  *out = {};
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr) {
    if (!ParseHost(kLoopback4, sizeof kLoopback4 - 1, out)) return false;
    return ParsePort(text, &out->port);
  }
  return ParseHost(text, static_cast<size_t>(colon - text), out) && ParsePort(colon + 1, &out->port);
}

const char* RemoteReadPassword(const char* path, char (&out)[kRemotePasswordMax + 1]) {
  static char why[160];
  out[0] = '\0';
  // Non-blocking, so that a FIFO named here cannot hold the start-up; a
  // symbolic link is not followed: the file itself must be the plain file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) return "is a symbolic link, not a regular file";
  if (fd < 0) {
    std::snprintf(why, sizeof why, "cannot be opened (%s)", std::strerror(errno));
    return why;
  }
  struct stat st;
  const char* fault = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    fault = "is not a regular file";
  else if (st.st_mode & (S_IRGRP | S_IROTH))
    fault = "is readable by group or others (chmod 600 it)";
  char buf[kPasswordReadMax];
  ssize_t got = fault ? 0 : read(fd, buf, sizeof buf);
  close(fd);
  if (fault) return fault;
  if (got < 0) {
    std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(errno));
    return why;
  }
  size_t n = 0;
  while (n < static_cast<size_t>(got) && buf[n] != '\n' && buf[n] != '\0') ++n;
  if (n > 0 && buf[n - 1] == '\r') --n;
  explicit_bzero(buf + n, sizeof buf - n);
  if (n == 0) return "has no password on its first line";
  if (n > kRemotePasswordMax) {
    explicit_bzero(buf, sizeof buf);
    std::snprintf(why, sizeof why, "has a first line longer than %zu characters", kRemotePasswordMax);
    return why;
  }
  std::memcpy(out, buf, n);
  out[n] = '\0';
  explicit_bzero(buf, sizeof buf);
  return nullptr;
}
