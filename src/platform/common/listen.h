// Where a server of the display listens, from a setting "[ADDRESS:]PORT".
// Shared by the remote view and the web view; numeric addresses only, so no
// name lookup decides where a server listens.
#pragma once
#include <cstddef>

constexpr size_t kListenHostMax = 64;   // a numeric IPv4 or IPv6 address

// A numeric address of one family and a TCP port.
struct ListenAddress {
  bool ipv6;
  char host[kListenHostMax];   // numeric, without brackets
  int port;
  bool loopback;
};

// Parses "[ADDRESS:]PORT": ADDRESS is a dotted IPv4 address, "localhost", or an
// IPv6 address in brackets; without it the loopback address 127.0.0.1 is meant.
// False when the text is not of that form or the port is not 1..65535.
bool ParseListenAddress(const char* text, ListenAddress* out);
