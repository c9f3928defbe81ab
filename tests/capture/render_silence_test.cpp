// m74render counts the ticks of a long silence rather than making each one:
// the screen it draws must be the one that ticking through the silence gives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "capture/small_capture.h"
#include "support/process.h"
#include "support/workdir.h"

namespace {
using testx::BlinkingFrame;
using testx::Bytes;
using testx::File;
using testx::kMs;
const std::string kBin = M74_BINARY_DIR;

class RenderSilence : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter("silence"); }
  void TearDown() override { dir_.Leave(); }
  std::string Path(const std::string& name) { return dir_.path() + "/" + name; }

  // The whole screen drawn from `capture` at `at` seconds.
  std::string Render(const std::string& capture, const std::string& at) {
    std::string png = Path("drawn.png");
    unlink(png.c_str());
    std::string cmd = kBin + "/m74render -o " + png + " --capture " + capture + " --at " + at;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(png);
  }

  testx::WorkDir dir_;
};

TEST_F(RenderSilence, ALongSilenceDrawsAsTickingThroughItWould) {
  // Frames, part of one, then silences of about a minute (longer than the
  // ticks the tool makes one by one); the same capture again with a report
  // byte in every tick, so that no tick is ever skipped.
  const Bytes first = BlinkingFrame("5.000"), second = BlinkingFrame("3.000");
  const Bytes part(first.begin(), first.begin() + 40);
  constexpr int64_t kSecondAt = 70'000 * kMs, kEnd = 130'000 * kMs, kTickish = 50 * kMs;
  File sparse, dense;
  for (File* f : {&sparse, &dense}) f->Add('R', 100 * kMs, first).Add('R', 200 * kMs, part);
  for (int64_t us = 250 * kMs; us < kSecondAt; us += kTickish) dense.Add('S', us, {0x0F});
  for (File* f : {&sparse, &dense}) f->Add('R', kSecondAt, second);
  for (int64_t us = kSecondAt + kTickish; us < kEnd; us += kTickish) dense.Add('S', us, {0x0F});
  for (File* f : {&sparse, &dense}) f->Add('S', kEnd, {0x0F});
  sparse.Save(Path("sparse.cap"));
  dense.Save(Path("dense.cap"));

  std::set<std::string> blink;
  for (const char* at : {"2", "60.000", "60.275", "60.550", "60.825", "69.99", "70.2", "125.3", "125.6", "200"}) {
    std::string drawn = Render(Path("sparse.cap"), at);
    ASSERT_FALSE(drawn.empty()) << at;
    EXPECT_TRUE(drawn == Render(Path("dense.cap"), at)) << "at " << at;
    if (std::string(at).starts_with("60.")) blink.insert(drawn);
  }
  EXPECT_EQ(blink.size(), 2u) << "the posts blink in the silence";
}
}  // namespace
