// The remote view's settings: where it listens and the password it asks for.
#pragma once
#include <cstddef>

#include "platform/common/listen.h"

constexpr size_t kRemoteHostMax = kListenHostMax;
constexpr size_t kRemotePasswordMax = 128;  // VNC authentication uses the first 8

// Where the server listens, parsed as ParseListenAddress does.
using RemoteListen = ListenAddress;
inline bool RemoteParseListen(const char* text, RemoteListen* out) {
  return ParseListenAddress(text, out);
}

// Reads the password file at `path`: its first line, without the line end.
// Returns nullptr with the password in `out`, or why the file cannot be used
// (missing, a symbolic link or not a regular file, readable by group or
// others, empty first line).
const char* RemoteReadPassword(const char* path, char (&out)[kRemotePasswordMax + 1]);
