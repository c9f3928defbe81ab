// The wait without an X connection: under the console's input (SDL's evdev
// input on the dummy display) it watches the input devices and drains what
// they bring; under the dummy and offscreen drivers, which deliver no keys,
// it watches nothing and does not poll. A FIFO named like an event device
// stands in for a keyboard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/posix/linux.h"
#include "platform/posix/wakeup.h"
#include "platform/wait.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {
constexpr uint8_t kTextMode = 0x03;
constexpr int kPatienceMs = 10000;   // a bound for a loaded machine, not a measurement

class Wakeup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter("wake");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    LinuxWakeUseFolder(dir_.path().c_str());
  }
  void TearDown() override {
    DisplaySetMode(kTextMode);
    LinuxWakeUseFolder(nullptr);
    unsetenv("SDL_VIDEODRIVER");
    dir_.Leave();
  }
  // Opens the window on `driver`; false when this SDL lacks it.
  bool Open(const char* driver) {
    DisplaySetMode(kTextMode);
    setenv("SDL_VIDEODRIVER", driver, 1);
    DisplaySetMode(kMode640x480x16);
    return LinuxWindowOpen();
  }
  // A keyboard: the test's end of a FIFO in the device folder.
  int Keyboard(const char* name) {
    std::string path = dir_.path() + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  static int Waiting(int fd) {
    int n = -1;
    EXPECT_EQ(ioctl(fd, FIONREAD, &n), 0);
    return n;
  }
  testx::WorkDir dir_;
};

TEST_F(Wakeup, TheConsoleInputDevicesWakeTheWaitAndAreDrained) {
  if (!Open("evdev")) GTEST_SKIP() << "SDL has no evdev driver here";
  int kbd = Keyboard("event0");
  ASSERT_GE(kbd, 0);
  input_event key = {};
  key.type = EV_KEY;
  key.code = KEY_F1;
  key.value = 1;
  ASSERT_EQ(write(kbd, &key, sizeof key), static_cast<ssize_t>(sizeof key));
  EXPECT_FALSE(LinuxWakeNeedsPolling());
  long long deadline = NowMs() + kPatienceMs;
  while (Waiting(kbd) > 0 && NowMs() < deadline) {
    WaitForEvents();
    ServiceInterrupts();
  }
  EXPECT_EQ(Waiting(kbd), 0) << "the key was never read by the wait";
  close(kbd);
}

TEST_F(Wakeup, DriversWithoutKeysWatchNothingAndNeedNoPolling) {
  int kbd = Keyboard("event0");
  ASSERT_GE(kbd, 0);
  for (const char* driver : {"dummy", "offscreen"}) {
    SCOPED_TRACE(driver);
    if (!Open(driver)) continue;
    EXPECT_FALSE(LinuxWakeNeedsPolling());
    pollfd fds[kMaxWakeDevices];
    EXPECT_EQ(LinuxWakeFds(fds, kMaxWakeDevices), 0);
  }
  close(kbd);
}

TEST_F(Wakeup, ADeviceThatIsGoneIsLetGo) {
  if (!Open("evdev")) GTEST_SKIP() << "SDL has no evdev driver here";
  std::string path = dir_.path() + "/event3";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader_keep = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int kbd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(kbd, 0);
  pollfd fds[kMaxWakeDevices];
  ASSERT_EQ(LinuxWakeFds(fds, kMaxWakeDevices), 1);
  // The writer leaves: the device hangs up, as an unplugged one does.
  close(kbd);
  unlink(path.c_str());
  ASSERT_EQ(poll(fds, 1, 0), 1);
  EXPECT_TRUE(LinuxWakeDrain(fds, 1));
  EXPECT_EQ(LinuxWakeFds(fds, kMaxWakeDevices), 0);
  close(reader_keep);
}
}  // namespace
