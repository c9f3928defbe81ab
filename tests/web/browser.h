// A headless Chromium for the web view's tests, through the DevTools driver
// tests/web/cdp.py: one command a line, one answer a line, every wait bounded.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testx {

class Browser {
 public:
  Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser() { Close(); }

  // Starts the browser with its profile in `profile` (a new folder) and the
  // driver's extra flags; false when it does not come up.
  bool Open(const std::string& profile, const std::vector<std::string>& flags = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return close(in[0]), close(in[1]), false;
    std::vector<std::string> args = {"/usr/bin/python3", M74_SOURCE_DIR "/tests/web/cdp.py", profile};
    args.insert(args.end(), flags.begin(), flags.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    signal(SIGPIPE, SIG_IGN);
    return Line(kStartMs) == "ok ready";
  }

  // Sends one command; its answer ("ok JSON" or "error TEXT").
  std::string Do(const std::string& command, int ms = kAnswerMs) {
    std::string line = command + "\n";
    if (to_ < 0 || write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return "error the driver has gone";
    return Line(ms);
  }
  // The value of an "ok" answer, "error ..." otherwise.
  std::string Value(const std::string& command, int ms = kAnswerMs) {
    std::string a = Do(command, ms);
    return a.rfind("ok ", 0) == 0 ? a.substr(3) : a;
  }

  void Close() {
    if (pid_ <= 0) return;
    Do("quit", 100);
    close(to_);
    close(from_);
    to_ = from_ = -1;
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  static constexpr int kStartMs = 30000, kAnswerMs = 25000;

  std::string Line(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()).count();
      pollfd p = {from_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return "error no answer";
      char chunk[65536];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return "error the driver has gone";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

}  // namespace testx
