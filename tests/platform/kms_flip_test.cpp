// The card's buffers under a long run of presents and vertical blanks: no
// present ever writes into the buffer on the screen or the one a flip is
// taking there, and each buffer shows, once the card takes it, the frame as
// it was when it was written. The frame's turn: the picture in a buffer
// (with a pitch wider than its rows) and the screen pixel a touch lands on
// agree at every rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/band.h"
#include "platform/kms/flip.h"
#include "platform/kms/frame.h"

namespace {
constexpr int kW = 37, kH = 23;   // odd sizes: no rectangle lines up by chance

// The card as the kernel keeps it: the buffer scanned out, and the one a
// queued flip will scan out from the next vertical blank.
struct Card {
  int scanned = 0;
  int queued = -1;
};

struct Presents {
  Flips flips;
  Card card;
  std::vector<uint32_t> frame = std::vector<uint32_t>(kW * kH, 0);
  std::vector<uint32_t> buffer[kMaxBuffers];
  std::vector<uint32_t> written_as[kMaxBuffers];   // the frame when each buffer was last written
  uint32_t seed = 12345;
  int writes = 0;

  explicit Presents(int buffers) {
    FlipsReset(&flips, buffers, kW, kH);
    for (int b = 0; b < kMaxBuffers; ++b) buffer[b].assign(kW * kH, 0);
  }
  int Next(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  }
  // A change to the frame, as a present makes it.
  void Change() {
    const int x = Next(kW), y = Next(kH);
    const ScreenRect r = {x, y, 1 + Next(kW - x), 1 + Next(kH - y)};
    const uint32_t value = 1 + static_cast<uint32_t>(Next(1 << 20));
    for (int j = r.y; j < r.y + r.h; ++j)
      for (int i = r.x; i < r.x + r.w; ++i) frame[j * kW + i] = value;
    FlipsChanged(&flips, r);
  }
  // What card.cpp does when it brings the next buffer up to the frame.
  void Commit() {
    const int b = FlipsWritable(flips);
    if (b < 0 || !FlipsOwes(flips, b)) return;
    if (flips.buffers > 1) {
      ASSERT_NE(b, card.scanned) << "written while on the screen";
      ASSERT_EQ(card.queued, -1) << "written while a flip is under way";
    }
    const Owed& o = flips.owed[b];
    for (int i = 0; i < o.n; ++i)
      for (int j = o.rect[i].y; j < o.rect[i].y + o.rect[i].h; ++j)
        for (int k = o.rect[i].x; k < o.rect[i].x + o.rect[i].w; ++k) buffer[b][j * kW + k] = frame[j * kW + k];
    written_as[b] = frame;
    FlipsWritten(&flips, b);
    ++writes;
    if (flips.buffers > 1) card.queued = b;
  }
  void VerticalBlank() {
    if (card.queued < 0) return;
    card.scanned = card.queued;
    card.queued = -1;
    FlipsShown(&flips);
    ASSERT_EQ(flips.front, card.scanned);
    ASSERT_EQ(buffer[card.scanned], written_as[card.scanned]) << "a buffer shown with less than was drawn";
    Commit();   // a present that waited for the flip
  }
};

TEST(KmsFlips, NoPresentWritesIntoTheBufferOnTheScreen) {
  Presents run(2);
  for (int step = 0; step < 20000 && !testing::Test::HasFatalFailure(); ++step) {
    if (run.Next(3) == 0) {
      run.VerticalBlank();
    } else {
      for (int k = 1 + run.Next(24); k > 0; --k) run.Change();   // past kOwedRects at times
      run.Commit();
    }
  }
  EXPECT_GT(run.writes, 1000);
  // Once the presents stop, the screen comes to show the last frame.
  run.VerticalBlank();
  run.VerticalBlank();
  EXPECT_EQ(run.buffer[run.card.scanned], run.frame);
}

TEST(KmsFlips, OneBufferIsDrawnInPlaceAndOwesNothingAfter) {
  Presents run(1);
  for (int step = 0; step < 2000; ++step) {
    for (int k = 1 + run.Next(24); k > 0; --k) run.Change();
    ASSERT_EQ(FlipsWritable(run.flips), 0);
    run.Commit();
    ASSERT_FALSE(FlipsOwes(run.flips, 0));
    ASSERT_EQ(run.buffer[0], run.frame);
  }
}

TEST(KmsFlips, AllOwedAfterTheScreenIsGivenBack) {
  Presents run(2);
  run.Commit();
  run.VerticalBlank();
  run.Commit();
  run.VerticalBlank();
  ASSERT_FALSE(FlipsOwes(run.flips, 0));
  ASSERT_FALSE(FlipsOwes(run.flips, 1));
  FlipsAllOwed(&run.flips, kW, kH);
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(run.flips.owed[b].n, 1);
    EXPECT_EQ(run.flips.owed[b].rect[0].w, kW);
    EXPECT_EQ(run.flips.owed[b].rect[0].h, kH);
  }
}

// --- the frame turned

constexpr uint32_t kColours[16] = {0x000001, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Output {
  int w, h;
  ViewSetting view;
};
constexpr Output kOutputs[] = {
    {1024, 768, kDefaultView}, {800, 480, {kDrawnBand, true}}, {1366, 768, {kWholeScreen, true}}};

TEST(KmsFrame, PictureAndTouchTurnTogether) {
  static uint8_t index[kScreenWidth * kScreenHeight];
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) index[i] = static_cast<uint8_t>((i * 7 + i / kScreenWidth) % 16);
  for (const Output& out : kOutputs)
    for (int turn : kRotations) {
      SCOPED_TRACE(std::to_string(out.w) + "x" + std::to_string(out.h) + " turned " + std::to_string(turn));
      ASSERT_TRUE(FrameOpen(out.w, out.h, turn, out.view));
      FrameDrawAll(index, kColours);
      const int pitch = out.w * 4 + 64;   // rows padded, as a card's are
      constexpr uint32_t kPad = 0xDEADBEEF;
      std::vector<uint32_t> buffer(static_cast<size_t>(pitch / 4) * out.h, kPad);
      FrameCopy({0, 0, FrameWidth(), FrameHeight()}, reinterpret_cast<uint8_t*>(buffer.data()), pitch);
      int shown = 0;
      for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
          int sx, sy;
          const uint32_t got = buffer[static_cast<size_t>(y) * (pitch / 4) + x];
          const uint32_t want = FrameToScreen(x, y, &sx, &sy) ? kColours[index[sy * kScreenWidth + sx]] : 0;
          shown += want != 0;
          ASSERT_EQ(got, want) << "at " << x << ", " << y;
        }
        for (int x = out.w; x < pitch / 4; ++x) ASSERT_EQ(buffer[static_cast<size_t>(y) * (pitch / 4) + x], kPad);
      }
      // All of the placed picture that the frame holds (a frame narrower
      // than the band shows it from its corner).
      const Placement p = FramePlacement();
      EXPECT_EQ(shown, std::min(p.w, FrameWidth() - p.x) * std::min(p.h, FrameHeight() - p.y));
    }
}

// A quarter turn gives the picture the output's height as its width: the
// band fitted to a portrait panel is as wide as the panel is tall.
TEST(KmsFrame, TheFitFollowsTheTurn) {
  ASSERT_TRUE(FrameOpen(768, 1024, 90, {kDrawnBand, true}));
  EXPECT_EQ(FrameWidth(), 1024);
  EXPECT_EQ(FrameHeight(), 768);
  EXPECT_EQ(FramePlacement().w, 1024);
  EXPECT_EQ(FramePlacement().h, 435);
  ASSERT_TRUE(FrameOpen(768, 1024, 0, {kDrawnBand, true}));
  EXPECT_EQ(FramePlacement().w, 768);
  EXPECT_EQ(FramePlacement().h, 326);
}

TEST(KmsFrame, AModeLargerThanTheFrameIsRefused) {
  EXPECT_FALSE(FrameOpen(7680, 4320, 0, kDefaultView));
  EXPECT_FALSE(FrameOpen(0, 480, 0, kDefaultView));
}
}  // namespace
