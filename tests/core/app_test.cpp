// The program as a whole on the headless platform: command line, start-up
// failures, the loop's keys, and the settings file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/app.h"
#include "core/records.h"
#include "link/com.h"
#include "platform/headless/headless.h"
#include "support/workdir.h"

namespace {
const char* const kArgv[] = {"m74clcd"};

// Runs each test in a fresh temporary working directory.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetRecords();
    ResetCom();
    dir_.Enter("app");
  }
  void TearDown() override {
    chmod(dir_.path().c_str(), 0755);
    dir_.Leave();
  }
  static int Run(std::initializer_list<const char*> args) {
    const char* argv[8] = {"m74clcd"};
    int argc = 1;
    for (const char* a : args) argv[argc++] = a;
    return AppMain(argc, argv);
  }
  static void WriteCfg(const std::string& bytes) {
    FILE* f = std::fopen("M74CLCD.CFG", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string ReadCfg() {
    FILE* f = std::fopen("M74CLCD.CFG", "rb");
    if (!f) return "missing";
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  }
  testx::WorkDir dir_;
};

TEST(CommandLine, PortTable) {
  struct Case {
    std::vector<const char*> args;
    int port;
  } cases[] = {
      {{}, 1},      {{"1"}, 1},   {{"2"}, 2},    {{" 2"}, 2},  {{"+1"}, 1},  {{"1x"}, 1},
      {{"2 3"}, 2}, {{"-1"}, 0},  {{"3"}, 0},    {{"0"}, 0},   {{"x"}, 0},   {{""}, 0},
      {{"99999999999999999999"}, 0}, {{"3", "x"}, 1}, {{"x", "2", "y"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"m74clcd"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(ParsePort(static_cast<int>(argv.size()), argv.data()), c.port)
        << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST_F(App, EscEndsTheLoopAndTheSwitchPositionIsKept) {
  HeadlessPress(0x4D);             // Right three times, Left once: position 2
  HeadlessPress(0x4D);
  HeadlessPress(0x4D);
  HeadlessPress(0x4B);
  HeadlessPress(0x01);
  EXPECT_EQ(Run({"2"}), 0);
  EXPECT_EQ(HeadlessSerialPort(), 0);   // closed again at the end
  EXPECT_EQ(ReadCfg(), std::string(1, '\x02'));

  HeadlessReset();
  ResetCom();
  Prep = 0;
  HeadlessPress(0x01);
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(ReadCfg(), std::string(1, '\x02'));   // read at start, written at the end
}

TEST_F(App, SwitchStopsAtItsEndsAndTypedLettersActLikeTheirCodes) {
  ASSERT_EQ(AppStart(1, kArgv), -1);
  EXPECT_EQ(HeadlessSerialPort(), 1);
  for (int i = 0; i < 6; ++i) HeadlessPress(0x4D);
  for (int pass = 1; pass <= 6; ++pass) {   // all six arrive at once, one is handled a pass
    ASSERT_TRUE(AppPass());
    EXPECT_EQ(Prep, std::min(pass, 4)) << "pass " << pass;
  }
  HeadlessType('K');               // code 75, like Left arrow
  for (int i = 0; i < 3; ++i) AppPass();
  EXPECT_EQ(Prep, 3);
  for (int i = 0; i < 5; ++i) HeadlessPress(0x4B);
  for (int i = 0; i < 8; ++i) AppPass();
  EXPECT_EQ(Prep, 0);
  HeadlessKeyEvent(0x01, 0, 27);   // an extended key whose code is 27 ends it like Esc
  bool running = true;
  for (int i = 0; i < 3 && running; ++i) running = AppPass();
  EXPECT_FALSE(running);
  AppStop();
}

// Passes until `done` or until `ticks` more virtual ticks have gone by.
template <typename Done>
void PassFor(long ticks, Done done) {
  long end = HeadlessTickCount() + ticks;
  while (!done() && HeadlessTickCount() < end) ASSERT_TRUE(AppPass());
}

// A power cut does not lose the switch: its position is written once it has
// rested about 2 s after the last move, once for a few quick moves, and not
// for moves that end where the file is. The end still writes it.
TEST_F(App, TheSwitchPositionIsSavedOnceItHasRestedAfterTheLastMove) {
  constexpr long kSettle = 36;
  WriteCfg("\x01");
  ASSERT_EQ(AppStart(1, kArgv), -1);
  auto at = [](uint8_t p) { return [p] { return Prep == p; }; };
  HeadlessPress(0x4D);
  PassFor(5, at(2));
  HeadlessTicks(20);               // the next move before the first has rested
  HeadlessPress(0x4D);
  PassFor(25, at(3));
  long last_move = HeadlessTickCount();
  EXPECT_EQ(ReadCfg(), "\x01") << "a move is not written before it has rested";
  PassFor(kSettle + 20, [] { return ReadCfg() == "\x03"; });
  EXPECT_EQ(ReadCfg(), "\x03");
  EXPECT_GE(HeadlessTickCount() - last_move, kSettle - 1);
  EXPECT_LE(HeadlessTickCount() - last_move, kSettle + 1);
  WriteCfg(std::string(1, '\0'));   // any later write would show
  PassFor(10 * kSettle, [] { return false; });
  EXPECT_EQ(ReadCfg(), std::string(1, '\0')) << "the quick moves wrote the file once";
  WriteCfg("\x03");
  HeadlessPress(0x4B);
  HeadlessPress(0x4D);
  PassFor(5 * kSettle, [] { return false; });
  EXPECT_EQ(Prep, 3);
  EXPECT_EQ(ReadCfg(), "\x03");
  WriteCfg(std::string(1, '\0'));
  AppStop();
  EXPECT_EQ(ReadCfg(), "\x03") << "and written at the end as before";
}

TEST_F(App, ClosingTheWindowEndsLikeEsc) {
  Prep = 0;
  HeadlessPress(0x4D);
  HeadlessQuit();
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(ReadCfg(), std::string(1, '\x01'));
}

TEST_F(App, NoMemoryForTheDisplayEndsWithStatusTwoAndWritesNothing) {
  HeadlessFailAllocAfter(2);
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(ReadCfg(), "missing");
  EXPECT_EQ(HeadlessSerialPort(), 0);   // never opened
}

TEST_F(App, BadSettingsFilesGivePositionZero) {
  struct Case {
    const char* what;
    std::string content;   // "dir" and "fifo" make those instead of a file
  } cases[] = {{"missing", ""}, {"empty", std::string()}, {"five bytes", "\x03\x01\x02\x03\x04"},
               {"0xFF", "\xFF"}, {"5", "\x05"}, {"dir", ""}, {"fifo", ""}};
  for (const Case& c : cases) {
    std::string what = c.what;
    if (what == "dir") {
      ASSERT_EQ(mkdir("M74CLCD.CFG", 0755), 0);
    } else if (what == "fifo") {
      ASSERT_EQ(mkfifo("M74CLCD.CFG", 0644), 0);   // must not hang the start
    } else if (what != "missing") {
      WriteCfg(c.content);
    }
    HeadlessReset();
    ResetCom();
    Prep = 0;
    ASSERT_EQ(AppStart(1, kArgv), -1) << what;
    EXPECT_EQ(Prep, what == "five bytes" ? 3 : 0) << what;
    AppStop();
    if (what == "dir" || what == "fifo") {
      struct stat st;
      ASSERT_EQ(lstat("M74CLCD.CFG", &st), 0);
      if (S_ISDIR(st.st_mode)) rmdir("M74CLCD.CFG");
      else unlink("M74CLCD.CFG");
    } else {
      EXPECT_EQ(ReadCfg(), std::string(1, static_cast<char>(Prep))) << what;   // rewritten with one byte
    }
    unlink("M74CLCD.CFG");
  }
}

TEST_F(App, AFolderThatCannotBeWrittenLosesThePositionSilently) {
  std::string gone = dir_.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);   // nothing can be created here, not even by root
  Prep = 0;
  HeadlessPress(0x4D);
  HeadlessPress(0x01);
  EXPECT_EQ(Run({}), 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}
}  // namespace
