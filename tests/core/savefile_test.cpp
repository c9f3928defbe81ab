// Saving the settings file and screenshots through the files service: a save
// cut short leaves one temporary file behind at most, whatever happens next.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/fileio.h"
#include "core/records.h"
#include "platform/files.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {
std::vector<std::string> Names() {
  std::vector<std::string> names;
  DIR* d = opendir(".");
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecords();
    dir_.Enter("save");
  }
  void TearDown() override { dir_.Leave(); }
  // A save that the program never finished: the process was killed after
  // opening the temporary file and writing part of it.
  static void Abandon(const char* name) {
    FileWriter w;
    ASSERT_TRUE(FileCreate(w, name));
    FileWrite(w, "\x07\x07", 2);
    close(w.fd);
  }
  testx::WorkDir dir_;
};

TEST_F(SaveFile, SavesCutShortLeaveOneTemporaryFileThatTheNextSaveTakesOver) {
  for (int i = 0; i < 3; ++i) Abandon("M74CLCD.CFG");
  EXPECT_EQ(Names(), (std::vector<std::string>{"M74CLCD.CFG.tmp"}));
  Prep = 3;
  SaveCfg();
  EXPECT_EQ(Names(), (std::vector<std::string>{"M74CLCD.CFG"}));
  EXPECT_EQ(ReadFile("M74CLCD.CFG"), "\x03");
  Abandon("M74CLCD.CFG");
  EXPECT_EQ(ReadFile("M74CLCD.CFG"), "\x03") << "the saved file is untouched";
}

TEST_F(SaveFile, ScreenshotsOfEveryModeShareOneTemporaryFile) {
  for (const char* name : {"SCR_05.BMP", "SCR_1A.BMP"}) {
    FileWriter w;
    ASSERT_TRUE(FileCreate(w, name, "SCR.BMP.tmp"));
    close(w.fd);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"SCR.BMP.tmp"}));
}

// Two saves at once (two programs in one folder): the second finds the
// temporary file taken and gives up rather than truncating it.
TEST_F(SaveFile, ASaveUnderWayKeepsItsTemporaryFile) {
  FileWriter first, second;
  ASSERT_TRUE(FileCreate(first, "M74CLCD.CFG"));
  FileWrite(first, "\x02", 1);
  EXPECT_FALSE(FileCreate(second, "M74CLCD.CFG"));
  ASSERT_TRUE(FileCommit(first));
  EXPECT_EQ(ReadFile("M74CLCD.CFG"), "\x02");
  ASSERT_TRUE(FileCreate(second, "M74CLCD.CFG"));
  FileWrite(second, "\x04", 1);
  ASSERT_TRUE(FileCommit(second));
  EXPECT_EQ(ReadFile("M74CLCD.CFG"), "\x04");
  EXPECT_EQ(Names(), (std::vector<std::string>{"M74CLCD.CFG"}));
}

// Whatever stands under the temporary name that is not a plain file is
// neither followed nor written through.
TEST_F(SaveFile, ATemporaryNameThatIsNotAPlainFileIsNotWrittenThrough) {
  ASSERT_EQ(symlink("target", "M74CLCD.CFG.tmp"), 0);
  Prep = 1;
  SaveCfg();
  struct stat st;
  EXPECT_NE(lstat("target", &st), 0) << "the link was followed";
  ASSERT_EQ(unlink("M74CLCD.CFG.tmp"), 0);
  ASSERT_EQ(mkfifo("M74CLCD.CFG.tmp", 0644), 0);
  SaveCfg();   // returns: the FIFO is not opened for a wait
  EXPECT_NE(ReadFile("M74CLCD.CFG"), "\x01");
}
// Who may read a save is the umask's to say, as for any file a program writes.
TEST_F(SaveFile, TheUmaskDecidesTheModeOfASave) {
  struct Case {
    mode_t umask, mode;
  };
  for (Case c : {Case{022, 0644}, Case{027, 0640}, Case{0, 0666}}) {
    mode_t old = umask(c.umask);
    Prep = 1;
    SaveCfg();
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("M74CLCD.CFG", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << std::oct << c.umask;
    unlink("M74CLCD.CFG");
  }
}
}  // namespace
