// The web view's settings, the checks on each request and the PNG it serves.
#include "web/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/region.h"
#include "platform/common/staging.h"
#include "platform/display.h"
#include "png/png.h"
#include "support/process.h"
#include "web/frame.h"

namespace {

// Checks which host names count as loopback, how passwords, certificates and keys are read and
// refused, and that pictures survive the trip to PNG and to a stream's events. The tests that need
// files share a fixture that gives each a folder of its own, and they build good and bad files in
// it. The settings functions answer with null when they accept and with a text when they refuse,
// so the tables hold a fragment of that text or null. The stream test keeps a screen and a canvas:
// it changes the screen, reports the change, paints the next event on the canvas and expects the
// two to be equal.
TEST(WebHost, OnlyLoopbackNamesPass) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},        {"127.0.0.1:8080", true},  {"localhost:8080", true},
      {"LocalHost", true},        {"127.3.2.1:1", true},     {"[::1]:8080", true},
      {"[::1]", true},            {"evil.example", false},   {"localhost.evil.example", false},
      {"127.0.0.1.evil.example", false}, {"192.168.1.20:8080", false}, {"[::2]:8080", false},
      {"[::1]x", false},          {"127.0.0.1:80x", false},  {"127.0.0.1:", false},
      {"", false},                {"[::1", false},           {"0.0.0.0", false},
  };
  for (const Case& k : cases) EXPECT_EQ(WebHostIsLoopback(k.host), k.loopback) << k.host;
  EXPECT_FALSE(WebHostIsLoopback(nullptr));
  EXPECT_FALSE(WebHostIsLoopback(std::string(200, '1').c_str()));
}

TEST(WebPassword, MatchesOnlyTheWholePassword) {
  EXPECT_TRUE(WebPasswordMatches("grind-74", "grind-74"));
  // One character short, one too many and one in the other case: a comparison that stopped at the
  // end of the shorter text, or ignored case, would let one of these through.
  for (const char* wrong : {"", "grind-7", "grind-744", "Grind-74", "x"})
    EXPECT_FALSE(WebPasswordMatches(wrong, "grind-74")) << wrong;
  EXPECT_FALSE(WebPasswordMatches(nullptr, "grind-74"));
}

// Gives each test a fresh folder and fresh settings, since gtest builds a new fixture object per
// test. Within one test the cases of a table share both, so files need distinct names unless they
// are meant to be replaced.
class WebFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("webcfg");
    // With an empty dir_ the paths built below would start at the root, such as "/pw". A fatal
    // failure here keeps the test body from running.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before its mode is set and its path handed on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The mode is set explicitly because the one given at creation depends on the umask, and the
    // tests turn on exact bits.
    chmod(path.c_str(), mode);
    return path;
  }
  // A self-signed certificate for 127.0.0.1 and its key, made by openssl,
  // as `name`.pem and `name`-key.pem; false when openssl made none.
  bool Certificate(const std::string& name) {
    std::string cert = dir_ + "/" + name + ".pem", key = dir_ + "/" + name + "-key.pem";
    Capture("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key +
            " -out " + cert + " 2>&1", 30);
    // WebConfigure refuses a key that group or others can read, so without this the tests that
    // expect success would depend on the mode openssl chose.
    chmod(key.c_str(), 0600);
    // Success is judged by the two files alone; what openssl printed is dropped.
    return access(cert.c_str(), R_OK) == 0 && access(key.c_str(), R_OK) == 0;
  }
  std::string dir_;
  WebSettings settings_;
};

TEST_F(WebFilesTest, ThePasswordIsTheFirstLineOfAPrivatePlainFile) {
  // The line ends in CR LF and a second line follows, yet exactly "grind-74" is expected: neither
  // the CR nor the rest may end up in the password.
  std::string good = Write("pw", "grind-74\r\nsecond\n", 0600);
  std::string link = dir_ + "/link";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    const char* says;   // nullptr: accepted
  };
  // 0640 and 0604 each open a single read bit, so group and others are tested apart. The link
  // points to the accepted file and is still refused. In "empty" the second line must not stand in
  // for the blank first one, and "long" is one character over the limit.
  const Case cases[] = {
      {good, nullptr},
      {Write("open", "grind-74\n", 0640), "readable by group or others"},
      {Write("world", "grind-74\n", 0604), "readable by group or others"},
      {link, "cannot be opened"},
      {dir_, "not a plain file"},
      {dir_ + "/missing", "cannot be opened"},
      {Write("empty", "\nsecond\n", 0600), "no password"},
      {Write("long", std::string(kWebPasswordMax + 1, 'a') + "\n", 0600), "too long"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    // Room for the longest password and its terminating zero.
    char out[kWebPasswordMax + 1];
    const char* why = WebReadPassword(k.path.c_str(), out);
    if (k.says == nullptr) {
      // The text after << is evaluated only when the check fails, and then why is not null.
      EXPECT_EQ(why, nullptr) << why;
      EXPECT_STREQ(out, "grind-74");
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(k.says), std::string::npos) << why;
      // A refusal must not quote the file: "open" and "world" do hold the real password.
      EXPECT_EQ(std::string(why).find("grind-74"), std::string::npos);
    }
  }
}

TEST_F(WebFilesTest, AnyOtherAddressThanLoopbackNeedsPasswordAndCertificate) {
  std::string pw = Write("pw", "grind-74\n", 0600);
  ASSERT_TRUE(Certificate("cert"));
  std::string cert = dir_ + "/cert.pem", key = dir_ + "/cert-key.pem";
  std::string none = dir_ + "/none";
  struct Case {
    const char* listen;
    WebFiles files;
    const char* says;   // nullptr: accepted
    bool password, tls;
  };
  const Case cases[] = {
      {"8080", {nullptr, nullptr, nullptr}, nullptr, false, false},
      {"[::1]:8080", {"", "", ""}, nullptr, false, false},
      {"8080", {pw.c_str(), nullptr, nullptr}, nullptr, true, false},
      {"8080", {pw.c_str(), cert.c_str(), key.c_str()}, nullptr, true, true},
      {"0.0.0.0:8080", {pw.c_str(), cert.c_str(), key.c_str()}, nullptr, true, true},
      {"0.0.0.0:8080", {nullptr, nullptr, nullptr}, "needs M74CLCD_WEB_PASSWORD_FILE", false, false},
      {"0.0.0.0:8080", {pw.c_str(), nullptr, nullptr}, "needs", false, false},
      {"[::]:8080", {nullptr, cert.c_str(), key.c_str()}, "needs", false, false},
      {"8080", {nullptr, cert.c_str(), nullptr}, "go together", false, false},
      {"8080", {nullptr, cert.c_str(), none.c_str()}, "cannot be opened", false, false},
      {"host.example:8080", {nullptr, nullptr, nullptr}, "is not [ADDRESS:]PORT", false, false},
      {"0", {nullptr, nullptr, nullptr}, "is not [ADDRESS:]PORT", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.listen);
    const char* why = WebConfigure(k.listen, k.files, &settings_);
    if (k.says == nullptr) {
      EXPECT_EQ(why, nullptr) << why;
      EXPECT_EQ(settings_.password, k.password);
      EXPECT_EQ(settings_.tls, k.tls);
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(k.says), std::string::npos) << why;
    }
  }
}

TEST_F(WebFilesTest, TheCertificateAndItsKeyMayBeLinksTheKeyIsPrivateAndAFaultIsNamed) {
  ASSERT_TRUE(Certificate("cert"));
  ASSERT_TRUE(Certificate("other"));
  const std::string cert = dir_ + "/cert.pem", key = dir_ + "/cert-key.pem";
  const std::string other_key = dir_ + "/other-key.pem";
  // As certbot keeps them: live/ links to the files in archive/.
  const std::string cert_link = dir_ + "/live-cert.pem", key_link = dir_ + "/live-key.pem";
  ASSERT_EQ(symlink(cert.c_str(), cert_link.c_str()), 0);
  ASSERT_EQ(symlink(key.c_str(), key_link.c_str()), 0);
  const std::string open_key = dir_ + "/open-key.pem";
  // A copy of the valid key, so that its mode is the only thing that can be at fault.
  Write("open-key.pem", ReadFile(key), 0644);
  const std::string open_link = dir_ + "/open-link.pem";
  ASSERT_EQ(symlink(open_key.c_str(), open_link.c_str()), 0);
  // This one has the PEM markers around text that is no certificate, while not_key below has no
  // markers but a private mode, so that its content and not its mode is what gets refused.
  const std::string not_cert = Write("not-cert.pem", "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n", 0644);
  const std::string not_key = Write("not-key.pem", "a key it is not\n", 0600);
  struct Case {
    const char* name;
    std::string cert, key;
    std::string says;   // empty: accepted
  };
  // The expected texts contain full paths, which checks that the message names the right file: for
  // a link, the link as it was given and not its target.
  const Case cases[] = {
      {"the files", cert, key, ""},
      {"links to them", cert_link, key_link, ""},
      {"a key readable by others", cert, open_key,
       "key " + open_key + " is readable by group or others (chmod 600 it)"},
      {"a link to such a key", cert, open_link,
       "key " + open_link + " is readable by group or others (chmod 600 it)"},
      {"the key of another certificate", cert, other_key,
       "key " + other_key + " is not the key of certificate " + cert},
      {"a certificate that is none", not_cert, key, "certificate " + not_cert + " holds no PEM certificate"},
      {"a key that is none", cert, not_key, "key " + not_key + " holds no PEM private key"},
      {"the key given as certificate", key, key, "holds no PEM certificate"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A bare port means loopback, which needs no password, so a refusal here can only come from
    // the certificate or the key.
    const char* why = WebConfigure("8080", {nullptr, k.cert.c_str(), k.key.c_str()}, &settings_);
    if (k.says.empty()) {
      EXPECT_EQ(why, nullptr) << why;
      EXPECT_TRUE(settings_.tls);
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(k.says), std::string::npos) << why;
    }
  }
  // The password file's rule, in the same words.
  char out[kWebPasswordMax + 1];
  const char* pw_why = WebReadPassword(Write("pw", "grind-74\n", 0644).c_str(), out);
  ASSERT_NE(pw_why, nullptr);
  EXPECT_NE(std::string(pw_why).find("is readable by group or others (chmod 600 it)"), std::string::npos);
}

TEST_F(WebFilesTest, ThePictureIsAPaletteOfItsOwnColoursExactly) {
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight);
  const uint32_t colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // Since 7 and 16 share no factor, any 16 neighbours in a row have 16 different colours: the
  // indexes run 0, 7, 14, 5 and so on. Adding the row number shifts the pattern, so row 1 starts
  // with index 1. The picture thus uses the full sixteen colours.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = colours[(i * 7 + i / 640) % 16];
  static uint8_t png[kFramePngMax];
  size_t n = EncodePalettePng(rgb.data(), png, sizeof png);
  ASSERT_GT(n, 0u);
  std::string path = dir_ + "/p.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), static_cast<std::streamsize>(n));
  int w = 0, h = 0;
  std::vector<uint32_t> back;
  ASSERT_TRUE(ReadPng(path, &w, &h, &back));
  EXPECT_EQ(w, kScreenWidth);
  EXPECT_EQ(h, kScreenHeight);
  EXPECT_TRUE(back == rgb);
  EXPECT_EQ(EncodePalettePng(rgb.data(), png, 100), 0u) << "too small a buffer";
  // Pixel 594 of row 1. The sixteen others are all still present, so the picture now needs one
  // colour too many and the encoder must return 0 instead of approximating.
  rgb[1234] = 0x123456;   // a seventeenth colour
  EXPECT_EQ(EncodePalettePng(rgb.data(), png, sizeof png), 0u);
}

// Applies a stream's picture event to `canvas` as the page does: each line
// "X Y W H PNG" decoded and put at its place. The rectangles it held, or
// none when the event is not one.
std::vector<ScreenRect> Paint(const std::string& event, const std::string& dir, std::vector<uint32_t>* canvas) {
  std::vector<ScreenRect> rects;
  if (event.rfind("event: picture\ndata: ", 0) != 0 || event.size() < 2 ||
      event.compare(event.size() - 2, 2, "\n\n") != 0)
    return rects;
  // 21 is the length of the prefix checked above, so the search starts at the picture's number and
  // `at` lands on the first rectangle's line.
  size_t at = event.find('\n', 21) + 1;   // after the picture's number
  while (at < event.size() && event.compare(at, 6, "data: ") == 0) {
    size_t end = event.find('\n', at);
    std::string line = event.substr(at + 6, end - at - 6);
    at = end + 1;
    ScreenRect r{};
    // As large as the whole line with its zero, so the unbounded %s below cannot overrun it.
    std::vector<char> text(line.size() + 1);
    char* b64 = text.data();
    if (std::sscanf(line.c_str(), "%d %d %d %d %s", &r.x, &r.y, &r.w, &r.h, b64) != 5) return {};
    static const std::string k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t v = 0;
    int bits = 0;
    for (const char* c = b64; *c && *c != '='; ++c) {
      // Base64 carries 6 bits a character, and a byte is taken whenever 8 or more have gathered.
      // For "iVBO", i is 34 and V is 21, which makes 2197 in 12 bits; shifted right by 4 that
      // gives 0x89, the first byte of a PNG. The 4 bits left over join the next character.
      v = v << 6 | static_cast<uint32_t>(k.find(*c));
      bits += 6;
      if (bits >= 8) bytes += static_cast<char>(v >> (bits -= 8) & 0xFF);
    }
    std::string path = dir + "/rect.png";
    std::ofstream(path, std::ios::binary) << bytes;
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    // The PNG's own size must agree with the size announced in the line; otherwise the event
    // counts as malformed, though earlier rectangles are already on the canvas.
    if (!ReadPng(path, &w, &h, &rgb) || w != r.w || h != r.h) return {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) (*canvas)[(r.y + y) * kScreenWidth + r.x + x] = rgb[y * w + x];
    rects.push_back(r);
  }
  // After the last rectangle only the newline of the closing blank line may remain; anything else
  // makes the event invalid.
  return at == event.size() - 1 ? rects : std::vector<ScreenRect>{};
}

std::string NextEvent(uint64_t* sent) {
  // The buffer is reused by every call; the returned string is a copy, so an earlier event stays
  // intact.
  static char out[kFrameEventMax];
  size_t n = FrameUpdateEvent(sent, out, sizeof out);
  return std::string(out, n);
}

// A stream starts from the whole picture, then gets what changed, and the
// whole picture again once it is further behind than the history reaches.
TEST_F(WebFilesTest, AStreamGetsTheWholePictureThenWhatChangedAndTheWholeWhenFarBehind) {
  // The canvas starts in a colour the screen never uses, so a pixel no event has painted shows up
  // as a difference.
  std::vector<uint32_t> screen(kScreenWidth * kScreenHeight), canvas(screen.size(), 0xABCDEF);
  // Stripes 8 pixels wide that swap colours on every row: row 0 starts with 8 blue pixels, row 1
  // with 8 white ones. A rectangle put a row or a stripe off would not match.
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = (i / 640 + i % 640 / 8) % 2 ? 0xFFFFFF : 0x0000AA;
  // The frame history outlives a single test, so it is cleared before the first picture is
  // reported.
  FrameReset();
  FrameObserve(screen.data(), nullptr, 0);
  const ScreenRect whole = {0, 0, kScreenWidth, kScreenHeight};
  auto fill = [&](ScreenRect r, uint32_t colour) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) screen[y * kScreenWidth + x] = colour;
  };
  auto same = [](ScreenRect a, ScreenRect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; };
  uint64_t sent = 0;
  std::vector<ScreenRect> got = Paint(NextEvent(&sent), dir_, &canvas);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(same(got[0], whole)) << "the first event is the whole picture";
  EXPECT_TRUE(canvas == screen);
  EXPECT_EQ(NextEvent(&sent), "") << "nothing new";

  struct Case {
    const char* name;
    std::vector<ScreenRect> changed;   // one picture each
    size_t rects_at_most;              // in the event that follows
  };
  const Case cases[] = {
      {"one rectangle", {{120, 278, 32, 13}}, 1},
      {"two in one picture", {{0, 0, 8, 8}, {600, 400, 40, 80}}, 2},
      {"three pictures, one event", {{10, 10, 5, 5}, {20, 20, 5, 5}, {300, 200, 1, 1}}, 3},
      {"past the screen's edge", {{630, 470, 20, 20}}, 1},
  };
  uint32_t colour = 0xAA0000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Chosen by the case's name: renaming that row would silently turn its two rectangles into two
    // pictures.
    bool one_picture = std::string(k.name) == "two in one picture";
    for (const ScreenRect& r : k.changed) {
      // Only the drawing is clipped, here to 10 by 10 pixels for {630, 470, 20, 20}; unclipped it
      // would run into the next row and past the end of the vector. FrameObserve is given the
      // rectangle as it stands.
      fill(ClipToScreen(r), colour);
      if (!one_picture) FrameObserve(screen.data(), &r, 1);
    }
    if (one_picture) FrameObserve(screen.data(), k.changed.data(), static_cast<int>(k.changed.size()));
    // Switches between 0xAA0000 and 0xAA5500, so a case never paints in the colour of the one
    // before it.
    colour ^= 0x005500;
    got = Paint(NextEvent(&sent), dir_, &canvas);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(got.size(), k.rects_at_most);
    for (const ScreenRect& r : got) EXPECT_FALSE(same(r, whole)) << "only what changed";
    EXPECT_TRUE(canvas == screen);
  }

  // Many rectangles in one picture: the stream gets their bounding box.
  std::vector<ScreenRect> many;
  // Small squares along a diagonal that do not touch each other. They are filled unclipped, so i *
  // 10 + 4 has to stay within the screen's width if the constant grows.
  for (int i = 0; i < 3 * kFrameEventRectsMax; ++i) many.push_back({i * 10, i * 5, 4, 4});
  for (const ScreenRect& r : many) fill(r, 0x55FF55);
  FrameObserve(screen.data(), many.data(), static_cast<int>(many.size()));
  got = Paint(NextEvent(&sent), dir_, &canvas);
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), static_cast<size_t>(kFrameEventRectsMax));
  EXPECT_TRUE(canvas == screen);

  // A stream that has fallen further behind than the history: the whole again.
  uint64_t behind = sent;
  // The <= makes one picture more than the history holds, each changing a pixel of its own in row
  // 300.
  for (int i = 0; i <= kFrameHistory; ++i) {
    ScreenRect r = {i, 300, 1, 1};
    fill(r, 0xFFFF55);
    FrameObserve(screen.data(), &r, 1);
  }
  got = Paint(NextEvent(&behind), dir_, &canvas);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(same(got[0], whole));
  EXPECT_TRUE(canvas == screen);
  // One within it gets the rectangles alone.
  uint64_t near = behind;
  ScreenRect r = {500, 10, 3, 3};
  fill(r, 0x000000);
  FrameObserve(screen.data(), &r, 1);
  got = Paint(NextEvent(&near), dir_, &canvas);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(same(got[0], r));
  EXPECT_TRUE(canvas == screen);
}
}  // namespace
