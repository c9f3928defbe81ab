/*
 * Runs and ends the programs the tests need, each in a process group of its own, so that one
 * signal reaches a program and whatever it started. A Child's pid is the state the calls share: it
 * is positive while the process has yet to be reaped and -1 otherwise, and waiting for or stopping
 * a Child without a process does nothing. Short shell commands go through popen under a time limit
 * instead. Temporary folders and whole-file reads complete the set.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// The parent returns straight after fork, before the program is known to run. A failed start shows
// only later as an exit status: 126 when the folder cannot be entered, 127 when exec fails. If
// fork itself fails, pid stays -1.
Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& log) {
  Child c;
  c.pid = fork();
  if (c.pid != 0) return c;
  setpgid(0, 0);   // its own group, so that Stop reaches what it starts
  // A test that dies must not leave its program behind, reopening a device
  // path that a later test's pseudo-terminal gets.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    std::string name = e.substr(0, eq), value = e.substr(eq + 1);
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  // _exit skips the exit handlers inherited from the test; a plain exit could run the ScratchDir
  // destructor here and delete the folder the parent still uses.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  // Opened after chdir, so a relative log name lands in `cwd`. An earlier log of that name is
  // emptied.
  int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// After a timeout the pid is kept, so that Stop can still end the child. Once reaped it becomes
// -1, because the system may give the number to another process.
int WaitExit(Child& c, int ms) {
  if (c.pid <= 0) return -1;
  int st = 0;
  bool done = WaitFor([&] { return waitpid(c.pid, &st, WNOHANG) == c.pid; }, ms);
  if (!done) return -1;
  c.pid = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int Stop(Child& c, int sig, int ms) {
  if (c.pid <= 0) return -1;
  kill(-c.pid, sig);
  pid_t pid = c.pid;
  int status = WaitExit(c, ms);
  // A pid still set means that the wait ran out. SIGKILL cannot be caught, so the wait without
  // WNOHANG only collects the child, and the status stays -1.
  if (c.pid > 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    c.pid = -1;
  }
  return status;
}

std::string Capture(const std::string& command, int timeout_s) {
  // The command stands between single quotes and so must contain none itself. The inner sh puts
  // all of it, pipes included, under the time limit.
  std::string cmd = "timeout " + std::to_string(timeout_s) + " sh -c '" + command + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

Xvfb StartXvfb(const std::string& screen) {
  Xvfb x;
  if (access("/usr/bin/Xvfb", X_OK) != 0) return x;
  int fds[2];
  if (pipe(fds) != 0) return x;
  x.child.pid = fork();
  if (x.child.pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::string fd = std::to_string(fds[1]);
    // No key autorepeat: a key that a test holds down stays one press
    // however long the machine takes to let it go.
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          "-r", nullptr);
    _exit(127);
  }
  // With the parent's copy of the write end closed, read returns 0 if Xvfb dies before it answers,
  // and the loop ends early.
  close(fds[1]);
  // Xvfb writes the display number it chose once it is ready.
  std::string number;
  {
    char ch;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A blocking read would ignore the deadline.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < end) {
      ssize_t n = read(fds[0], &ch, 1);
      if (n == 1 && ch == '\n') break;
      if (n == 1) number.push_back(ch);
      else if (n == 0) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  close(fds[0]);
  if (number.empty()) {
    Stop(x.child, SIGTERM, 2000);
    return x;
  }
  // The line "99" from the pipe becomes the display ":99".
  x.display = ":" + number;
  return x;
}

void StopXvfb(Xvfb& x) { Stop(x.child, SIGTERM, 3000); }

std::string OnDisplay(const Xvfb& x, const std::string& command, int timeout_s) {
  std::string out = Capture("DISPLAY=" + x.display + " " + command, timeout_s);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string TempDir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/m74" + tag + ".XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

const std::string& ScratchDir() {
  struct Scratch {
    std::string path = TempDir("scratch");
    ~Scratch() { RemoveTree(path); }
  };
  static const Scratch scratch;
  return scratch.path;
}

int RemoveTree(const std::string& dir) {
  if (dir.empty()) return 0;
  return std::system(("rm -rf " + dir).c_str());
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
