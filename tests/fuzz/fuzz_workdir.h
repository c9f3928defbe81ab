// The folder the fuzz targets run in: the program writes its screenshots into
// its working directory, so each run gets a fresh one (in memory where the
// machine has /dev/shm) and removes it, with what was written, at exit.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace fuzzx {

inline std::string& WorkDir() {
  static std::string dir;
  return dir;
}

inline void RemoveWorkDir() {
  const std::string& dir = WorkDir();
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  if (chdir("/") == 0) rmdir(dir.c_str());
}

// With -jobs=N the process started only runs the N workers (each a process
// of its own, which enters a folder of its own) and writes their logs,
// fuzz-<job>.log, into its working directory: that one stays where it was
// started, so that the logs outlive the run.
inline bool SupervisesJobs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-jobs=", 6) == 0) return true;
  return false;
}

inline void EnterWorkDir(int argc, char** argv) {
  if (SupervisesJobs(argc, argv)) return;
  char name[] = "/dev/shm/m74fuzz.XXXXXX";
  char fallback[] = "/tmp/m74fuzz.XXXXXX";
  const char* made = mkdtemp(name);
  if (made == nullptr) made = mkdtemp(fallback);
  if (made == nullptr || chdir(made) != 0) {
    std::perror("m74 fuzz: working folder");
    std::abort();
  }
  WorkDir() = made;
  std::atexit(RemoveWorkDir);
}

}  // namespace fuzzx
