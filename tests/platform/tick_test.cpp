// The tick on the monotonic clock, the wait that sleeps until something is
// due, and the signals that end the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/linux.h"
#include "platform/tick.h"
#include "platform/wait.h"
#include "support/process.h"

namespace {
int ticks;
void CountTick() { ++ticks; }

TEST(Tick, AboutEighteenPointTwoTicksASecondWithoutBusyWaiting) {
  TickSetHandler(CountTick);
  ServiceInterrupts();
  ticks = 0;
  int wakes = 0;
  long long start = NowMs();
  while (NowMs() - start < 1100) {
    WaitForEvents();
    ServiceInterrupts();
    ++wakes;
  }
  TickSetHandler(nullptr);
  EXPECT_GE(ticks, 19);   // 1.1 s x 18.2 Hz = 20
  EXPECT_LE(ticks, 21);
  // Nothing but the tick can wake the wait here.
  EXPECT_LE(wakes, ticks + 2);
}

TEST(Tick, MissedTicksAreCaughtUpInOneGoButOnlyTheLastFew) {
  TickSetHandler(CountTick);
  ServiceInterrupts();
  ticks = 0;
  LinuxShiftClock(100 * kTickNs);   // the process did not run for 5.5 s
  ServiceInterrupts();
  EXPECT_EQ(ticks, kTickCatchUp);
  ticks = 0;
  ServiceInterrupts();
  EXPECT_LE(ticks, 1) << "the dropped ones do not come later";
  ticks = 0;
  LinuxShiftClock(5 * kTickNs);
  ServiceInterrupts();
  EXPECT_GE(ticks, 5);
  EXPECT_LE(ticks, 6);
  TickSetHandler(nullptr);
}

// Five quiet ticks: the wait sleeps through them and wakes for the sixth; the
// five are delivered then, all of them, and call for no pass.
int quiet_ticks;
int Quiet() { return quiet_ticks; }

TEST(Tick, TheWaitSleepsThroughQuietTicksAndTheyAreDeliveredWhenItWakes) {
  TickSetHandler(CountTick);
  TickSetQuiet(Quiet);
  quiet_ticks = 0;
  ServiceInterrupts();
  WaitForEvents();   // just after a tick: the next is nearly a whole tick away
  ServiceInterrupts();
  quiet_ticks = 5;
  EXPECT_EQ(LinuxNextLoudTick(), LinuxNextTick() + 5 * kTickNs);
  ticks = 0;
  LinuxShiftClock(5 * kTickNs + kTickNs / 2);   // short of the sixth
  EXPECT_FALSE(LinuxServiceTicks(LinuxNow())) << "quiet ticks call for no pass";
  EXPECT_EQ(ticks, 5);
  quiet_ticks = 0;
  EXPECT_EQ(LinuxNextLoudTick(), LinuxNextTick());
  // Slept through 40 quiet ticks and then missed 100 more: the 40 and the
  // newest of the 100.
  quiet_ticks = 40;
  ticks = 0;
  LinuxShiftClock(140 * kTickNs);
  EXPECT_TRUE(LinuxServiceTicks(LinuxNow()));
  EXPECT_EQ(ticks, 40 + kTickCatchUp);
  TickSetQuiet(nullptr);
  TickSetHandler(nullptr);
}

TEST(Tick, HandlerIsReplacedAndTheOldOneReturned) {
  TickHandler none = TickSetHandler(CountTick);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(TickSetHandler(nullptr), &CountTick);
  ticks = 0;
  LinuxShiftClock(3 * kTickNs);
  ServiceInterrupts();
  EXPECT_EQ(ticks, 0) << "no handler: the ticks pass unseen";
}

// In a child of its own for each signal, since the request cannot be undone.
TEST(Wait, QuitSignalsWakeTheWaitAndRequestTheEnd) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Child child{fork()};
    if (child.pid == 0) {
      setpgid(0, 0);
      ServiceInterrupts();
      if (QuitRequested()) _exit(1);
      std::atomic<long long> sent{0};
      // Half a tick after a tick, from another thread: the wait must wake on
      // the signal, not on the next tick.
      WaitForEvents();
      ServiceInterrupts();
      std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        sent = NowMs();
        kill(getpid(), sig);
      });
      while (!QuitRequested() && sent == 0) WaitForEvents();
      if (!QuitRequested()) WaitForEvents();
      long long woke = NowMs();
      sender.join();
      if (!QuitRequested()) _exit(2);
      // Sleeping on would end at the next tick, about 30 ms after the signal;
      // the margin is for a loaded machine.
      if (woke - sent > 25) _exit(3);
      long long start = NowMs();
      WaitForEvents();   // a requested end does not sleep
      _exit(NowMs() - start > 25 ? 4 : 0);
    }
    // 1: an end requested too early, 2: none, 3: the wait slept on, 4: it
    // slept although the end was requested.
    EXPECT_EQ(Stop(child, 0, 3000), 0) << "signal " << sig;
  }
}

TEST(Wait, DelaySleepsTheTimeAsked) {
  long long start = NowMs();
  Delay(120);
  long long took = NowMs() - start;
  EXPECT_GE(took, 120);
  EXPECT_LT(took, 1120) << "far longer than asked";
}
}  // namespace
