// The remote view's settings: where it listens and the password it asks for.
#pragma once
#include <cstddef>

constexpr size_t kRemoteHostMax = 64;       // a numeric IPv4 or IPv6 address
constexpr size_t kRemotePasswordMax = 128;  // VNC authentication uses the first 8

// Where the server listens: a numeric address of one family and a TCP port.
struct RemoteListen {
  bool ipv6;
  char host[kRemoteHostMax];   // numeric, without brackets
  int port;
  bool loopback;
};

// Parses "[ADDRESS:]PORT": ADDRESS is a dotted IPv4 address, "localhost", or an
// IPv6 address in brackets; without it the loopback address 127.0.0.1 is meant.
// False when the text is not of that form or the port is not 1..65535.
bool RemoteParseListen(const char* text, RemoteListen* out);

// Reads the password file at `path`: its first line, without the line end.
// Returns nullptr with the password in `out`, or why the file cannot be used
// (missing, a symbolic link or not a regular file, readable by group or
// others, empty first line).
const char* RemoteReadPassword(const char* path, char (&out)[kRemotePasswordMax + 1]);
