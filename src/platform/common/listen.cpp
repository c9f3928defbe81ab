// Parsing "[ADDRESS:]PORT".
#include "platform/common/listen.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {
constexpr char kLocalhost[] = "localhost";
constexpr char kLoopback4[] = "127.0.0.1";
constexpr int kPortMax = 65535;
constexpr size_t kPortDigitsMax = 5;

// A decimal port 1..65535, digits only.
bool ParsePort(const char* s, int* port) {
  // At most five digits keep v within 99999, so the sum cannot overflow before the range check;
  // "00080" gives 80, "000080" is refused.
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

bool SetHost(const char* s, size_t n, ListenAddress* out) {
  // One byte is kept for the terminator, so the longest host is 63 characters.
  if (n == 0 || n >= kListenHostMax) return false;
  std::memcpy(out->host, s, n);
  out->host[n] = '\0';
  return true;
}

bool ParseHost(const char* s, size_t n, ListenAddress* out) {
  // The host is not terminated at n, so length and characters are compared separately.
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

bool ParseListenAddress(const char* text, ListenAddress* out) {
  *out = {};
  // The last colon is taken because an IPv6 address holds colons itself: "[::1]:80" splits into
  // "[::1]" and "80". With nothing before the colon, as in ":80", SetHost refuses the empty host.
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr) {
    if (!ParseHost(kLoopback4, sizeof kLoopback4 - 1, out)) return false;
    return ParsePort(text, &out->port);
  }
  return ParseHost(text, static_cast<size_t>(colon - text), out) && ParsePort(colon + 1, &out->port);
}
