// The ticks the loop may sleep through: for any state of the link's counters,
// the ticks called quiet change nothing that a pass looks at or sends, and
// the one after them does.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/records.h"
#include "link/com.h"
#include "platform/tick.h"

namespace {
// What a pass looks at of the counters the tick runs down.
struct Seen {
  bool report_due, link_lost;
  int16_t receiver;
  uint8_t phase;
  bool operator==(const Seen&) const = default;
};
Seen Look(bool blink) { return {tmr == 0, wdog == 0, comsts, blink ? bflag : uint8_t{0}}; }

TEST(QuietTicks, TheQuietTicksChangeNothingAPassSeesAndTheNextOneDoes) {
  std::mt19937 rnd(7);
  for (int trial = 0; trial < 2000; ++trial) {
    ResetRecords();
    ResetCom();
    for (int n = static_cast<int>(rnd() % 10); n > 0; --n) Timer();   // any blink phase
    tmr = static_cast<int16_t>(rnd() % 60);
    wdog = static_cast<uint8_t>(rnd() % 95);
    comsts = static_cast<int16_t>(rnd() % 4);
    comtmr = static_cast<uint8_t>(rnd() % 3);
    bool blink = rnd() % 2;
    SCOPED_TRACE("tmr " + std::to_string(tmr) + " wdog " + std::to_string(wdog) + " comsts " +
                 std::to_string(comsts) + " comtmr " + std::to_string(comtmr) + " blink " + std::to_string(blink));
    int quiet = ComQuietTicks(blink);
    ASSERT_GE(quiet, 0);
    ASSERT_LE(quiet, kQuietTicksMax);
    Seen before = Look(blink);
    for (int k = 1; k <= quiet; ++k) {
      Timer();
      ASSERT_TRUE(Look(blink) == before) << "quiet tick " << k << " of " << quiet;
    }
    if (quiet == kQuietTicksMax) continue;
    Timer();
    EXPECT_FALSE(Look(blink) == before) << "the tick after " << quiet << " quiet ones";
  }
}

TEST(QuietTicks, NoneWhileAnotherHandlerIsChainedBehind) {
  ResetRecords();
  ResetCom();
  InitCOM(1);
  EXPECT_GT(ComQuietTicks(false), 0);
  CloseCOM();
  TickSetHandler([] {});
  InitCOM(1);
  EXPECT_EQ(ComQuietTicks(false), 0);
  CloseCOM();
  TickSetHandler(nullptr);
}
}  // namespace
