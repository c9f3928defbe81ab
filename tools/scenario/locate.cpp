#include "scenario/locate.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#ifndef M74_INSTALLED_SCENARIOS
#define M74_INSTALLED_SCENARIOS "../share/m74clcd/scenarios"
#endif

namespace {
constexpr size_t kPathBytes = 4096;
constexpr char kSuffix[] = ".m74";
// The scenario folder relative to the folder the program is installed in, so
// that an installation moved to another prefix still finds its own files.
constexpr char kInstalled[] = M74_INSTALLED_SCENARIOS;

bool IsFile(const char* path) { return access(path, R_OK) == 0; }

bool HasSuffix(const char* name) {
  size_t n = std::strlen(name), s = sizeof kSuffix - 1;
  return n >= s && std::strcmp(name + n - s, kSuffix) == 0;
}

// The folder of the running program, with its trailing slash; false when the
// kernel does not say.
bool ProgramFolder(char* dir, size_t cap) {
  ssize_t n = readlink("/proc/self/exe", dir, cap - 1);
  if (n <= 0) return false;
  dir[n] = 0;
  char* slash = std::strrchr(dir, '/');
  if (!slash) return false;
  slash[1] = 0;
  return true;
}
}  // namespace

const char* LocateScenario(const char* name, char* buf, size_t cap) {
  // A name with a folder in it is always a path of the caller's.
  if (IsFile(name) || std::strchr(name, '/') || name[0] == 0) return name;
  char dir[kPathBytes];
  if (!ProgramFolder(dir, sizeof dir)) return name;
  const char* suffix = HasSuffix(name) ? "" : kSuffix;
  int n = std::snprintf(buf, cap, "%s%s/%s%s", dir, kInstalled, name, suffix);
  if (n < 0 || static_cast<size_t>(n) >= cap || !IsFile(buf)) return name;
  return buf;
}
