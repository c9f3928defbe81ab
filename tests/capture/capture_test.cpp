// The capture file as the display writes it and the tools read it: what goes
// in comes out with its times and directions, a file cut anywhere reads up to
// its last whole record, the size limit keeps two files, and a file that
// cannot be written, or a link at its place, is reported once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_format.h"
#include "support/stderr_capture.h"
#include "support/workdir.h"

namespace {
constexpr int64_t kOrigin = 5'000'000'000;   // the clock's reading when the display started
constexpr int64_t kUs = 1000;

// One record as the tests compare it: direction letter, microseconds since the display started,
// and data. The defaulted == makes a whole-vector comparison check all three in every record.
struct Rec {
  uint8_t dir;
  int64_t us;
  std::vector<uint8_t> bytes;
  bool operator==(const Rec&) const = default;
};

// Expects the file to open, then collects records until CaptureNext finds no further whole one.
// `out` receives a copy of the reader after it is closed, so callers use it for what it found
// (cut, damaged), not to read on.
std::vector<Rec> ReadAll(const std::string& path, CaptureReader* out = nullptr) {
  static CaptureReader r;
  // Filled anew for each record, which is why the bytes are copied into `got`.
  static CaptureRecord rec;
  char why[256];
  std::vector<Rec> got;
  EXPECT_TRUE(CaptureOpen(&r, path.c_str(), why, sizeof why)) << why;
  while (CaptureNext(&r, &rec)) got.push_back({rec.direction, rec.us, {rec.bytes, rec.bytes + rec.n}});
  CaptureClose(&r);
  if (out) *out = r;
  return got;
}

// Feeds records to the running capture, turning microseconds since the start into clock readings
// in nanoseconds: 120 becomes 5,000,120,000. CaptureSent takes a single byte, so an 'S' record
// here must hold exactly one.
void Write(const std::vector<Rec>& recs) {
  for (const Rec& r : recs) {
    int64_t now = kOrigin + r.us * kUs;
    if (r.dir == kCaptureReceived) CaptureReceived(r.bytes.data(), r.bytes.size(), now);
    else CaptureSent(r.bytes[0], now);
  }
}

// Returns -1 for a missing file, which keeps it distinct from an empty one. stat follows links, so
// a dangling link also gives -1.
off_t Size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Gives each test its own folder and capture path. Tests that need other settings change the
// variables before they call CaptureStart.
class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter("capture");
    file_ = dir_.path() + "/line.cap";
    setenv("M74CLCD_CAPTURE", file_.c_str(), 1);
    unsetenv("M74CLCD_CAPTURE_MAX_MB");
  }
  void TearDown() override {
    // Most tests have stopped the capture already; this second stop covers one that a failed
    // ASSERT ended early.
    CaptureStop();
    unsetenv("M74CLCD_CAPTURE");
    unsetenv("M74CLCD_CAPTURE_MAX_MB");
    dir_.Leave();
  }
  testx::WorkDir dir_;
  std::string file_;
};

// Reads, sends and long pauses (a time stamp of several LEB128 bytes).
const std::vector<Rec> kLine = {
    {'R', 120, {0xAA, 0x5A, 0x00, 0xFC}},
    {'S', 2960, {0x0F}},
    {'S', 2969, {0x01}},
    {'R', 2969, std::vector<uint8_t>(256, 0x55)},
    {'R', 3'600'000'000, {0x00}},
    {'S', 3'600'000'007, {0x4C}},
};

TEST_F(Capture, WhatTheDisplayReadAndSentReadsBackWithItsTimes) {
  CaptureStart(kOrigin);
  Write(kLine);
  CaptureStop();
  CaptureReader r;
  EXPECT_EQ(ReadAll(file_, &r), kLine);
  EXPECT_FALSE(r.cut);
  EXPECT_FALSE(r.damaged);
  // Compact: a header, and a few bytes a record beside its data.
  size_t data = 0;
  for (const Rec& x : kLine) data += x.bytes.size();
  // Beside its data a record has a direction byte, a time delta and a count. The hour's pause
  // costs most, 1 + 5 + 1 = 7 bytes, so 8 a record is enough.
  EXPECT_LE(Size(file_), static_cast<off_t>(16 + data + 8 * kLine.size()));
}

TEST_F(Capture, AFileCutAnywhereReadsUpToItsLastWholeRecord) {
  CaptureStart(kOrigin);
  Write(kLine);
  CaptureStop();
  std::string whole = ReadFile(file_);
  // Where each record ends in the file.
  std::vector<size_t> ends;
  {
    // The same records are written a second time to learn where each ends. The size is taken while
    // the capture is still open, so this relies on each record being in the file when the call
    // returns.
    CaptureStart(kOrigin);
    for (const Rec& x : kLine) {
      Write({x});
      ends.push_back(static_cast<size_t>(Size(file_)));
    }
    CaptureStop();
  }
  // The ends found in the second run apply to `whole` only if both runs gave files of the same
  // length.
  ASSERT_EQ(ends.back(), whole.size());
  std::string cut = dir_.path() + "/cut.cap";
  // Starts at 16, the header alone, which is a valid capture with no records.
  for (size_t len = 16; len <= whole.size(); ++len) {
    std::ofstream(cut, std::ios::binary) << whole.substr(0, len);
    size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= len) ++complete;
    CaptureReader r;
    std::vector<Rec> got = ReadAll(cut, &r);
    ASSERT_EQ(got, std::vector<Rec>(kLine.begin(), kLine.begin() + static_cast<long>(complete))) << len;
    // A cut is reported only when bytes follow the last whole record. The first record ends at 23:
    // length 23 gives one record and no cut, length 24 the same record and a cut.
    EXPECT_EQ(r.cut, complete == 0 ? len > 16 : len > ends[complete - 1]) << len;
    EXPECT_FALSE(r.damaged) << len;
  }
}

TEST_F(Capture, DamageAndForeignFilesAreToldApart) {
  CaptureStart(kOrigin);
  Write(kLine);
  CaptureStop();
  std::string bytes = ReadFile(file_);
  std::string damaged = bytes;
  // The first record takes 7 bytes after the 16-byte header: direction, delta, count and four of
  // data.
  damaged[16 + 7] = 'X';   // the direction of the second record
  std::string path = dir_.path() + "/damaged.cap";
  std::ofstream(path, std::ios::binary) << damaged;
  CaptureReader r;
  EXPECT_EQ(ReadAll(path, &r).size(), 1u);
  EXPECT_TRUE(r.damaged);
  char where[128];
  CaptureDescribeDamage(r, where, sizeof where);
  EXPECT_STREQ(where, "from record 2 (byte 23) on: a direction other than R or S");

  // A delta of 10 bytes is a number still (here 0, written long); one whose
  // bits run past 64 is not. The first record's delta (120) is replaced.
  const std::string head = bytes.substr(0, 17), rest = bytes.substr(18), nine(9, '\x80');
  // Nine bytes of seven bits fill bits 0 to 62, so the tenth has room for bit 63 alone; 0x02 there
  // would be bit 64.
  for (auto [last, whole] : {std::pair{'\x00', kLine.size()}, std::pair{'\x02', size_t{0}}}) {
    std::ofstream(path, std::ios::binary) << head << nine << last << rest;
    // Only the number of records is compared, since a first delta of 0 moves the later times 120
    // us earlier.
    EXPECT_EQ(ReadAll(path, &r).size(), whole) << int{last};
    EXPECT_EQ(r.damaged, whole == 0) << int{last};
  }

  static CaptureReader foreign;
  char why[256];
  // The right letters without the rest of the header, wrong letters, and an empty file.
  for (std::string text : {std::string("M74CAP"), std::string("GIF89a and more bytes"), std::string()}) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_FALSE(CaptureOpen(&foreign, path.c_str(), why, sizeof why)) << text;
    EXPECT_NE(std::string(why).find("not a capture"), std::string::npos) << why;
  }
  EXPECT_FALSE(CaptureOpen(&foreign, (dir_.path() + "/none.cap").c_str(), why, sizeof why));
  EXPECT_NE(std::string(why).find("No such file"), std::string::npos) << why;
}

TEST_F(Capture, TheSizeLimitKeepsTwoFilesThatReadOnFromEachOther) {
  setenv("M74CLCD_CAPTURE_MAX_MB", "1", 1);
  const std::vector<uint8_t> chunk(256, 0xA5);
  constexpr int kChunks = 10000;   // some 2.5 MiB: two rotations
  CaptureStart(kOrigin);
  for (int i = 0; i < kChunks; ++i) CaptureReceived(chunk.data(), chunk.size(), kOrigin + i * 1000 * kUs);
  CaptureStop();
  EXPECT_LE(Size(file_), 1 << 20);
  EXPECT_LE(Size(file_ + ".1"), 1 << 20);
  // A record here takes at most 261 bytes, so a file closed because the next one did not fit lies
  // within 300 of the limit.
  EXPECT_GT(Size(file_ + ".1"), (1 << 20) - 300);
  EXPECT_EQ(Size(file_ + ".2"), -1);
  std::vector<Rec> older = ReadAll(file_ + ".1"), newer = ReadAll(file_);
  ASSERT_FALSE(older.empty());
  ASSERT_FALSE(newer.empty());
  // The newest records, one a millisecond, without a gap between the files.
  EXPECT_EQ(newer.back().us, (kChunks - 1) * 1000);
  EXPECT_EQ(newer.front().us, older.back().us + 1000);
  // Counts both ends of the span: records at 0, 1000 and 2000 us span 2000, and 2000 / 1000 + 1 =
  // 3.
  EXPECT_EQ(older.size() + newer.size(), static_cast<size_t>(newer.back().us - older.front().us) / 1000 + 1);
}

TEST_F(Capture, TheCaptureOfTheRunBeforeIsKeptAsTheOlderFile) {
  const std::vector<Rec> before(kLine.begin(), kLine.begin() + 2), now(kLine.begin() + 2, kLine.end());
  CaptureStart(kOrigin);
  Write(before);
  CaptureStop();
  CaptureStart(kOrigin);
  Write(now);
  CaptureStop();
  EXPECT_EQ(ReadAll(file_ + ".1"), before);
  EXPECT_EQ(ReadAll(file_), now);
}

TEST_F(Capture, ALimitThatIsNoNumberIsToldAndTheDefaultHolds) {
  // Zero, a negative, a word, a number with letters after it, and one too large for 64 bits.
  for (const char* bad : {"0", "-3", "lots", "12MB", "99999999999999999999"}) {
    setenv("M74CLCD_CAPTURE_MAX_MB", bad, 1);
    testx::StderrCapture err;
    CaptureStart(kOrigin);
    Write(kLine);
    CaptureStop();
    std::vector<std::string> lines = err.Lines();
    ASSERT_EQ(lines.size(), 1u) << bad;
    EXPECT_NE(lines[0].find("M74CLCD_CAPTURE_MAX_MB"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadAll(file_), kLine) << bad;
  }
}

TEST_F(Capture, AFileThatCannotBeWrittenIsReportedOnceAndTheRestGoesOn) {
  std::string missing = dir_.path() + "/no/such/folder/line.cap";
  setenv("M74CLCD_CAPTURE", missing.c_str(), 1);
  testx::StderrCapture err;
  CaptureStart(kOrigin);
  Write(kLine);
  // Written twice to show that further records after the failure add no further report.
  Write(kLine);
  CaptureStop();
  std::vector<std::string> lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("No such file"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("the display goes on"), std::string::npos) << lines[0];
}

TEST_F(Capture, AFullDiskStopsTheCaptureWithOneReport) {
  // On Linux this device fails every write as a full disk would; systems without it skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  setenv("M74CLCD_CAPTURE", "/dev/full", 1);
  testx::StderrCapture err;
  CaptureStart(kOrigin);
  Write(kLine);
  CaptureStop();
  std::vector<std::string> lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("cannot be written"), std::string::npos) << lines[0];
}

TEST_F(Capture, ALinkAtTheCapturePathIsNotWrittenThrough) {
  const std::string target = dir_.path() + "/target";
  // Dangling first, where writing through the link would create the target, then with a target
  // whose content would be lost.
  for (bool dangling : {true, false}) {
    unlink(target.c_str());
    if (!dangling) std::ofstream(target) << "kept";
    ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0);
    testx::StderrCapture err;
    CaptureStart(kOrigin);
    Write(kLine);
    CaptureStop();
    std::vector<std::string> lines = err.Lines();
    ASSERT_EQ(lines.size(), 1u) << dangling;
    EXPECT_NE(lines[0].find("symbolic link"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadFile(target), dangling ? "" : "kept");
    // Tells a target that was never created from one created empty, which the content alone may
    // not.
    EXPECT_EQ(Size(target), dangling ? -1 : 4);
    EXPECT_EQ(Size(file_ + ".1"), -1) << "the link is left where it is";
    // Frees the path, as symlink fails in the next round if the name still exists.
    ASSERT_EQ(unlink(file_.c_str()), 0);
  }
}

// The calls must be harmless with no capture set up, as SetUp's variable is removed before the
// start.
TEST_F(Capture, WithoutTheVariableNothingIsWritten) {
  unsetenv("M74CLCD_CAPTURE");
  CaptureStart(kOrigin);
  Write(kLine);
  CaptureStop();
  EXPECT_EQ(Size(file_), -1);
}
}  // namespace
