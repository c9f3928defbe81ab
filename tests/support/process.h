// Child processes for the end-to-end tests (the real programs, a virtual X
// server, X clients), and the clock and folders they run by. Every wait is
// bounded; a test never hangs on a child.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct Child {
  pid_t pid = -1;
};

// Starts argv[0] (a path) with extra environment entries "NAME=value" (an
// entry "NAME=" removes NAME), in `cwd` (empty: this one), standard output and
// error into `log` (empty: /dev/null).
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& cwd = "", const std::string& log = "");

// Waits up to `ms` for the child to end; its exit status, or -1 when it did
// not end (or ended by a signal).
int WaitExit(Child& c, int ms);

// Sends `sig`, waits up to `ms`, then kills; the exit status as WaitExit.
int Stop(Child& c, int sig, int ms);

// Runs a command through the shell and returns its standard output (at most
// `timeout_s` seconds; the shell's `timeout` ends it).
std::string Capture(const std::string& command, int timeout_s = 10);

// A virtual X server on a free display number, with a screen of `screen`
// (WIDTHxHEIGHTxDEPTH) and no key autorepeat; empty display when Xvfb is not
// installed.
struct Xvfb {
  Child child;
  std::string display;   // ":N"
};
Xvfb StartXvfb(const std::string& screen = "1024x768x24");
void StopXvfb(Xvfb& x);

// Runs an X client command on x's display as Capture does; its output without
// the trailing newlines and spaces (xdotool ends a window id with one).
std::string OnDisplay(const Xvfb& x, const std::string& command, int timeout_s);

// Polls `ready` every 50 ms for up to `ms`.
template <typename F>
bool WaitFor(F ready, int ms);

// Milliseconds on the monotonic clock, for deadlines and for timing a call.
long long NowMs();

// A new folder $TMPDIR/m74<tag>.XXXXXX (/tmp when TMPDIR is unset).
std::string TempDir(const std::string& tag);
// A folder of this test program's own for its loose files (caught output,
// screenshots), made on first use and removed with all in it at exit.
const std::string& ScratchDir();
// Removes a folder with all in it (nothing for an empty name); the shell's
// status, 0 when done.
int RemoveTree(const std::string& dir);
std::string ReadFile(const std::string& path);

// --- inline definitions
#include <chrono>
#include <thread>
template <typename F>
bool WaitFor(F ready, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return ready();
}
