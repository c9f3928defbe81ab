// The remote view's settings: the listen address and the password file.
#include "remote/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/process.h"

namespace {

// Checks how the two settings are read, each through a table of cases: RemoteParseListen on
// address text, RemoteReadPassword on real files. The address test touches no file; the password
// tests share a fixture that holds a temporary directory and a buffer for the result.
// RemoteReadPassword answers null once the password is in the buffer, otherwise a text saying why
// not, so the two password tests expect opposite answers.
TEST(RemoteListen, AddressAndPort) {
  struct Case {
    const char* text;
    bool ok;
    // The defaults let a refused row give only its text and false; they are not compared for such
    // a row.
    bool ipv6 = false;
    const char* host = "";
    int port = 0;
    bool loopback = false;
  };
  const Case cases[] = {
      {"5974", true, false, "127.0.0.1", 5974, true},
      {"localhost:5974", true, false, "127.0.0.1", 5974, true},
      {"127.0.0.2:1", true, false, "127.0.0.2", 1, true},
      {"0.0.0.0:5974", true, false, "0.0.0.0", 5974, false},
      {"192.168.1.20:65535", true, false, "192.168.1.20", 65535, false},
      {"[::1]:5974", true, true, "::1", 5974, true},
      {"[::]:5974", true, true, "::", 5974, false},
      {"[fe80::1]:5900", true, true, "fe80::1", 5900, false},
      {"", false}, {":5974", false}, {"5974:", false}, {"0", false}, {"65536", false},
      {"+5974", false}, {"59 74", false}, {"005974", false}, {"host.example:5974", false},
      {"::1:5974", false}, {"[::1]", false}, {"[]:5974", false}, {"1.2.3:5974", false},
      {"[127.0.0.1]:5974", false},
      {"[0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0000:0001]:5974", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    RemoteListen l;
    ASSERT_EQ(RemoteParseListen(k.text, &l), k.ok);
    if (!k.ok) continue;
    EXPECT_EQ(l.ipv6, k.ipv6);
    EXPECT_STREQ(l.host, k.host);
    EXPECT_EQ(l.port, k.port);
    EXPECT_EQ(l.loopback, k.loopback);
  }
}

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("vncpw");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Write(const std::string& text, mode_t mode) {
    std::string path = dir_ + "/pw";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Opening the stream cannot choose the permissions, so they are set here, whatever the umask.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
  // One byte more than the longest password, for the closing null.
  char pw_[kRemotePasswordMax + 1];
};

TEST_F(PasswordFile, TheFirstLineIsThePassword) {
  struct Case {
    std::string text, password;
  };
  const Case cases[] = {
      {"grind-74\n", "grind-74"},
      {"grind-74\r\nnext\n", "grind-74"},
      {"no line end", "no line end"},
      {"  spaces kept \n", "  spaces kept "},
      {std::string(kRemotePasswordMax, 'p') + "\n", std::string(kRemotePasswordMax, 'p')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(RemoteReadPassword(Write(k.text, 0600).c_str(), pw_), nullptr);
    EXPECT_EQ(std::string(pw_), k.password);
  }
}

TEST_F(PasswordFile, AFileThatCannotBeUsedSaysWhy) {
  struct Case {
    std::string text;   // written with `mode`; empty path: this file
    mode_t mode;
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {"secret\n", 0640, "", "readable by group or others"},
      {"secret\n", 0604, "", "readable by group or others"},
      {"\nsecret\n", 0600, "", "no password"},
      {"", 0400, "", "no password"},
      {std::string(kRemotePasswordMax + 1, 'p'), 0600, "", "longer"},
      {"", 0, dir_ + "/missing", "cannot be opened"},
      {"", 0, dir_, "not a regular file"},
      {"", 0, dir_ + "/link", "symbolic link"},
  };
  // A link to a file that would do.
  ASSERT_EQ(symlink(Write("secret\n", 0600).c_str(), (dir_ + "/link").c_str()), 0);
  for (const Case& k : cases) {
    std::string path = k.path.empty() ? Write(k.text, k.mode) : k.path;
    SCOPED_TRACE(k.says);
    const char* why = RemoteReadPassword(path.c_str(), pw_);
    // Fatal, since the next line builds a string from it, which a null pointer does not allow.
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(k.says), std::string::npos) << why;
    // The buffer is not cleared between rows, so the reader itself has to leave it empty when it
    // fails.
    EXPECT_STREQ(pw_, "");
  }
}

}  // namespace
