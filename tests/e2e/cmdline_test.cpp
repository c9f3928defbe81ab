// The real programs' answer to their command line: the message, byte for
// byte, and the exit status, with nothing opened; and the display's end when
// the window it must have cannot be opened.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/windowlost.h"

namespace {
struct Result {
  std::string out;
  int status;
};

// Standard output and standard error both go into out when `both`.
Result RunProgram(const std::vector<std::string>& args, const char* name = "m74clcd",
                  const std::vector<std::pair<const char*, const char*>>& env = {}, bool both = false) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    if (both) dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    std::vector<char*> argv;
    std::string prog = std::string(M74_BINARY_DIR "/") + name;
    argv.push_back(prog.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A device that does not exist: should anything open, it would only fail.
    setenv("M74CLCD_COM1", "/nonexistent/tty", 1);
    setenv("M74CLCD_COM2", "/nonexistent/tty", 1);
    unsetenv("DISPLAY");
    for (const auto& [variable, value] : env) setenv(variable, value, 1);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  Result r;
  char buf[256];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(CommandLine, BadParameterPrintsTheMessageAndEndsWithStatusOne) {
  for (const char* arg : {"3", "0", "x", "-1", "", "99999999999999999999"}) {
    Result r = RunProgram({arg});
    EXPECT_EQ(r.out, "\r\nBad parameter ...\n") << "argument '" << arg << "'";
    EXPECT_EQ(r.status, 1) << "argument '" << arg << "'";
  }
}
TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithStatusZero) {
  Result help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: m74clcd [1|2]"), std::string::npos) << help.out;
  // Each password file, next to the view it guards.
  for (const char* file : {"M74CLCD_VNC_PASSWORD_FILE", "M74CLCD_WEB_PASSWORD_FILE"})
    EXPECT_NE(help.out.find(file), std::string::npos) << file << " in: " << help.out;
  Result version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "m74clcd " M74_VERSION "\n");
}

TEST(CommandLine, OnlyTheExactInformationalArgumentsAreAnswered) {
  for (const char* arg : {"--helpx", "-h", "--Version", "-v"}) {
    Result r = RunProgram({arg});
    EXPECT_EQ(r.out, "\r\nBad parameter ...\n") << "argument '" << arg << "'";
    EXPECT_EQ(r.status, 1) << "argument '" << arg << "'";
  }
}
TEST(CommandLine, TheToolsAnswerHelpOnStandardOutputWithStatusZero) {
  for (const char* tool : {"m74sim", "m74render"}) {
    Result help = RunProgram({"--help"}, tool);
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << tool << ": " << help.out;
  }
}

// The console driver finds no graphics card here.
TEST(CommandLine, AWindowThatMustBeHadAndCannotBeOpenedEndsTheDisplay) {
  Result r = RunProgram({}, "m74clcd", {{"SDL_VIDEODRIVER", "kmsdrm"}, {"M74CLCD_REQUIRE_WINDOW", "1"}}, true);
  EXPECT_EQ(r.status, kExitNoWindow);
  EXPECT_NE(r.out.find("m74clcd: no window (video: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; ending, as M74CLCD_REQUIRE_WINDOW=1\n"), std::string::npos) << r.out;
}
}  // namespace
