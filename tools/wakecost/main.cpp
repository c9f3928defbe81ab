// What a wake-up costs by itself: the CPU a thread spends to come out of
// poll() and go back to sleep, with nothing to do in between. A child writes
// a byte to a pipe every 50 ms (as 20 frames a second would come); the parent
// sleeps in poll() on the pipe, reads the byte and sleeps again. Prints the
// parent's CPU time per wake-up in microseconds, as the scheduler accounts it
// (the same accounting the measuring scripts read from /proc).
//
//   m74wakecost [WAKEUPS]   (default 100, five seconds)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr long kIntervalNs = 50'000'000;
constexpr int kDefaultWakeups = 100;

long long ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

[[noreturn]] void Writer(int fd, int n) {
  for (int i = 0; i < n; ++i) {
    timespec t = {0, kIntervalNs};
    nanosleep(&t, nullptr);
    if (write(fd, "x", 1) != 1) _exit(1);
  }
  _exit(0);
}
}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : kDefaultWakeups;
  if (n <= 0) {
    std::fprintf(stderr, "usage: m74wakecost [WAKEUPS]\n");
    return 2;
  }
  int p[2];
  if (pipe(p) != 0) return 1;
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) Writer(p[1], n);
  long long start = ThreadCpuNs();
  int woken = 0;
  for (; woken < n; ++woken) {
    pollfd f = {p[0], POLLIN, 0};
    char c;
    if (poll(&f, 1, -1) != 1 || read(p[0], &c, 1) != 1) break;
  }
  long long spent = ThreadCpuNs() - start;
  waitpid(child, nullptr, 0);
  if (woken == 0) return 1;
  std::printf("%.1f\n", static_cast<double>(spent) / 1000.0 / woken);
  return 0;
}
