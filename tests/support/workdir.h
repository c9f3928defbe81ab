// A fresh folder under $TMPDIR (or /tmp) as the working directory of one test. The program
// keeps its settings file and writes its screenshots in the folder it runs in,
// so each test starts without them and leaves nothing behind.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "support/process.h"

namespace testx {

class WorkDir {
 public:
  // Makes $TMPDIR/m74<tag>.XXXXXX and goes into it. From SetUp: a failure here
  // ends the test before its body.
  void Enter(const std::string& tag) {
    path_ = TempDir(tag);
    ASSERT_FALSE(path_.empty()) << "no temporary folder";
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(path_.c_str()), 0);
  }

  // Goes back to the folder of before and removes this one with all in it.
  void Leave() {
    EXPECT_EQ(chdir(old_), 0);
    EXPECT_EQ(RemoveTree(path_), 0);
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  char old_[PATH_MAX] = {};
};

}  // namespace testx
