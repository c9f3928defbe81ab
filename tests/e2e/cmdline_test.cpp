// The real program's answer to a bad command line: its message, byte for
// byte, and its exit status, with nothing opened.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {
struct Result {
  std::string out;
  int status;
};

Result RunProgram(const std::vector<std::string>& args) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    std::vector<char*> argv;
    std::string prog = M74_BINARY_DIR "/m74clcd";
    argv.push_back(prog.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A device that does not exist: should anything open, it would only fail.
    setenv("M74CLCD_COM1", "/nonexistent/tty", 1);
    setenv("M74CLCD_COM2", "/nonexistent/tty", 1);
    unsetenv("DISPLAY");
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
}  // namespace
