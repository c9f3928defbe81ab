// The console output's settings as read: a value that is no choice gives one
// line naming the choices and the default; and asked for the card where
// there is none, the display says why in one line and does not take the
// graphics mode (the unit's M74CLCD_REQUIRE_WINDOW=1 then ends it, status 4:
// the kiosk test).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/kms/frame.h"
#include "platform/output/output.h"
#include "support/stderr_capture.h"

namespace {
struct Rotation {
  const char* value;
  int turn;
  const char* line;   // nullptr: nothing said
};
constexpr Rotation kRotationCases[] = {
    {"", 0, nullptr},          {"90", 90, nullptr},   {"180", 180, nullptr},
    {"270", 270, nullptr},     {"45", 0, "M74CLCD_ROTATE=45 is not a choice (0, 90, 180, 270); 0 taken"},
    {"-90", 0, "not a choice"}, {"180 ", 0, "not a choice"}, {"0180", 0, "not a choice"},
};

TEST(KmsSettings, ARotationIsOneOfTheFourOrSaidAndZero) {
  for (const Rotation& c : kRotationCases) {
    SCOPED_TRACE(c.value);
    setenv("M74CLCD_ROTATE", c.value, 1);
    testx::StderrCapture err;
    EXPECT_EQ(FrameReadRotation(), c.turn);
    const auto lines = err.Lines();
    if (c.line == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
  }
  unsetenv("M74CLCD_ROTATE");
}

struct Choice {
  const char* value;
  OutputChoice choice;
  bool said;
};
constexpr Choice kChoiceCases[] = {
    {"", OutputChoice::kAuto, false},   {"auto", OutputChoice::kAuto, false},
    {"window", OutputChoice::kWindow, false}, {"kms", OutputChoice::kKms, false},
    {"KMS", OutputChoice::kAuto, true}, {"drm", OutputChoice::kAuto, true},
};

TEST(KmsSettings, TheOutputIsAutoWindowOrKmsOrSaidAndAuto) {
  for (const Choice& c : kChoiceCases) {
    SCOPED_TRACE(c.value);
    setenv("M74CLCD_DISPLAY", c.value, 1);
    testx::StderrCapture err;
    EXPECT_EQ(OutputChosen(), c.choice);
    const auto lines = err.Lines();
    ASSERT_EQ(lines.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_NE(lines[0].find("(auto, window, kms); auto taken"), std::string::npos) << lines[0];
    }
  }
  unsetenv("M74CLCD_DISPLAY");
}

TEST(KmsSettings, ACardAskedForThatIsNotThereIsSaidAndTheModeNotTaken) {
  // Elsewhere the first card with an output would be taken instead.
  if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine has graphics cards";
  setenv("M74CLCD_DISPLAY", "kms", 1);
  setenv("M74CLCD_DRM_CARD", "/nonexistent/card7", 1);
  unsetenv("M74CLCD_REQUIRE_WINDOW");
  testx::StderrCapture err;
  DisplaySetMode(kMode640x480x16);
  EXPECT_NE(DisplayGetMode(), kMode640x480x16);
  const auto lines = err.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("m74clcd: no window (kms: "), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("running without one"), std::string::npos) << lines.back();
  unsetenv("M74CLCD_DRM_CARD");
  unsetenv("M74CLCD_DISPLAY");
}
}  // namespace
