// What a fuzz run did, counted by the target and printed when the run ends
// (one line on standard error, "fuzz <target>: N <what>"), so that a long
// run's figures come from the run itself.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace fuzzx {

struct Count {
  const char* target = "";
  const char* what = "";
  unsigned long long n = 0;
};

inline Count& Counted() {
  static Count c;
  return c;
}

inline void PrintCount() {
  const Count& c = Counted();
  std::fprintf(stderr, "fuzz %s: %llu %s\n", c.target, c.n, c.what);
}

// Called once, from LLVMFuzzerInitialize.
inline void CountAs(const char* target, const char* what) {
  Counted().target = target;
  Counted().what = what;
  std::atexit(PrintCount);
}

inline void CountOne() { ++Counted().n; }

}  // namespace fuzzx
