// The web view of the real program, under a virtual X server on a
// pseudo-terminal, watched by a headless Chromium: the page's canvas against
// /screen.png, the window and the F5 screenshot, each change reaching it (also
// across a restart of the program), six and ten tabs sharing one stream, the
// login over HTTPS, what is refused, the viewer limit, viewers that stop
// reading, and peers that try to lock the view out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "png/png.h"
#include "support/broker.h"
#include "support/controller.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/screenshot.h"
#include "web/browser.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Picture = std::vector<uint32_t>;
const std::string kProgram = M74_BINARY_DIR "/m74clcd";
constexpr int kW = 640, kH = 480;
constexpr int kPicX = 16, kPicY = 120, kPicW = 320, kPicH = 240;   // the picture on the screen
constexpr uint8_t kFullReport = 0x0F;
constexpr uint8_t kPlungeSetting = 26, kMenu = 10;
constexpr uint8_t kManual = 0;   // shows the Z position: each new one is a new picture
constexpr int kViewersMax = 8;
// A change on the line is in the browser within this (a generous bound: it
// takes about a tenth of it).
constexpr int kChangeArrivesMs = 1000;
constexpr char kPassword[] = "grind-74";
const std::string kOneToOne = "size 700 560";   // a viewport that shows the picture at 1:1

constexpr int kSmallBuffer = 4096;

// A connection to the view; `receive_buffer` > 0 sets its size.
int Connect(int port, int receive_buffer = 0) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(s), -1;
  timeval limit = {5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

// What the server sends on `s` until it closes or `until` is found.
std::string Receive(int s, const std::string& until = "") {
  std::string got;
  char buf[4096];
  while (until.empty() || got.find(until) == std::string::npos) {
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// One plain HTTP request on a connection of its own; the whole answer.
std::string Http(int port, const std::string& request) {
  int s = Connect(port);
  if (s < 0) return "";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got = Receive(s);
  close(s);
  return got;
}

std::string Get(const std::string& path, const std::string& host = "127.0.0.1") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

std::string Status(const std::string& answer) { return answer.substr(0, answer.find('\r')); }

Bytes ModeFrame(uint8_t mode, uint8_t z = 0) {
  ResetRecords();
  DATA3.REZIM = mode;
  DATA3.PARAMETR = 1;
  DATA3.ZOSA[0] = z;
  return StatusFrame();
}

Picture ReadPicture(const std::string& png, int want_w = kW, int want_h = kH) {
  int w = 0, h = 0;
  Picture rgb;
  if (!ReadPng(png, &w, &h, &rgb) || w != want_w || h != want_h) rgb.clear();
  return rgb;
}

class WebView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { x_ = StartXvfb(); }
  static void TearDownTestSuite() { StopXvfb(x_); }

  void SetUp() override {
    if (x_.display.empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    dir_ = TempDir("web");
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(line_.Open());
    port_ = FreePort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    browser_.Close();
    Stop(helper_, SIGKILL, 2000);
    Stop(program_, SIGKILL, 2000);
    RemoveTree(dir_);
  }

  std::string X(const std::string& cmd) { return OnDisplay(x_, cmd, 10); }
  std::string Log() const { return dir_ + "/m74clcd.log"; }
  std::string Listen() const { return "M74CLCD_WEB=" + std::to_string(port_); }
  std::string Url(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

  void Start(const std::vector<std::string>& env) {
    std::vector<std::string> all = {"DISPLAY=" + x_.display, "M74CLCD_COM1=" + line_.slave()};
    all.insert(all.end(), env.begin(), env.end());
    program_ = Spawn({kProgram}, all, dir_, Log());
    ASSERT_TRUE(WaitFor([&] { return !(window_ = X("xdotool search --name ^m74clcd$")).empty(); }, 10000))
        << ReadFile(Log());
    window_ = window_.substr(0, window_.find('\n'));
    X("xdotool windowfocus --sync " + window_);
    Started();
  }

  const Bytes& Reports(int ms) {
    Bytes got = testx::ReadFor(line_.master(), ms);
    reports_.insert(reports_.end(), got.begin(), got.end());
    return reports_;
  }
  void Started() {
    auto done = [&] {
      for (size_t i = 0; i + 1 < reports_.size(); i += 2)
        if (reports_[i] == 0x4C && reports_[i + 1] == 0x01) return true;
      return false;
    };
    for (int round = 0; round < 100 && !done(); ++round) Reports(100);
    ASSERT_TRUE(done()) << "no start-up reports: " << ReadFile(Log());
  }
  void Show(uint8_t mode, uint8_t z = 0) {
    Bytes f = ModeFrame(mode, z);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(line_.Write(f));
      Reports(100);
    }
  }

  Picture Window() {
    std::string png = dir_ + "/window.png";
    unlink(png.c_str());
    X("import -window " + window_ + " " + png);
    return ReadPicture(png);
  }
  Picture ScreenPng() {
    std::string answer = Http(port_, Get("/screen.png"));
    size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    std::string png = dir_ + "/screen.png";
    std::ofstream(png, std::ios::binary) << answer.substr(body + 4);
    return ReadPicture(png);
  }
  Picture Screenshot(const std::string& name) {
    std::string bmp = dir_ + "/" + name;
    unlink(bmp.c_str());
    X("xdotool key F5");
    EXPECT_TRUE(WaitFor([&] { return ReadFile(bmp).size() == 40790; }, 5000));
    return ScreenshotPicture(bmp);
  }

  // Opens the page in a browser whose viewport shows the picture at 1:1.
  void Watch(const std::vector<std::string>& flags = {}, const std::string& scheme = "http",
             const std::string& login = "") {
    ASSERT_TRUE(browser_.Open(dir_ + "/profile", flags)) << "chromium did not start";
    ASSERT_EQ(browser_.Do(kOneToOne), "ok null");
    if (!login.empty()) {
      ASSERT_EQ(browser_.Do("header Authorization Basic " + login), "ok null");
    }
    ASSERT_EQ(browser_.Value("goto " + Url(scheme)), "200");
    ASSERT_EQ(Shown(0, 10000), "true") << "the page shows a picture";
  }
  // Waits up to `ms` for the page to show a picture after number `after`.
  std::string Shown(long long after, int ms) {
    return browser_.Value(
        "eval new Promise(r => { const end = performance.now() + " + std::to_string(ms) +
        "; (function look() { const i = document.getElementById('screen');"
        " if (+(i.picture || 0) > " +
        std::to_string(after) + ") return r(true);"
        " if (performance.now() > end) return r(false); setTimeout(look, 10); })(); })");
  }
  long long PictureNumber() {
    return std::atoll(browser_.Value("eval +(document.getElementById('screen').picture || 0)").c_str());
  }
  // The page's picture as the browser shows it, at 1:1.
  Picture PagePicture() {
    std::string rect = browser_.Value(
        "eval (() => { const r = document.getElementById('screen').getBoundingClientRect();"
        " return [r.x, r.y, r.width, r.height].join(' '); })()");
    std::string png = dir_ + "/page.png";
    unlink(png.c_str());
    if (browser_.Do("shot " + png + " " + rect.substr(1, rect.size() - 2)) != "ok null") return {};
    return ReadPicture(png);
  }
  // Whether the page comes to show what /screen.png and the window show.
  bool PageShowsTheScreen() {
    for (int round = 0; round < 20; ++round) {
      Picture page = PagePicture(), png = ScreenPng(), window = Window();
      if (!page.empty() && page == png && page == window) return true;
      usleep(200000);
    }
    return false;
  }

  int End() {
    X("xdotool key Escape");
    return WaitExit(program_, 5000);
  }

  static Xvfb x_;
  std::string dir_, window_;
  testx::Pty line_;
  testx::Browser browser_;
  int port_ = 0;
  Child program_, helper_;
  Bytes reports_;
};
Xvfb WebView::x_;

TEST_F(WebView, ThePageShowsTheScreenTheScreenshotAndEachChange) {
  Start({Listen()});
  Show(kPlungeSetting);
  ASSERT_NO_FATAL_FAILURE(Watch());
  EXPECT_TRUE(PageShowsTheScreen()) << "the page, /screen.png and the window alike";
  Picture shot = Screenshot("SCR_1A.BMP");
  ASSERT_EQ(shot.size(), static_cast<size_t>(kPicW * kPicH));
  EXPECT_TRUE(Crop(PagePicture(), kW, kPicX, kPicY, kPicW, kPicH) == shot) << "the F5 picture";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(browser_.Value("eval document.getElementById('host').textContent"),
            "\"" + std::string(host) + "\"");
  EXPECT_EQ(browser_.Value("eval document.getElementById('link').textContent"), "\"live\"");
  // Scaled to the window: whole multiples with square pixels where they fill
  // it, all of it where they would not, smoothly below 1:1.
  struct Fit {
    const char* viewport;
    const char* shown;   // the picture's size and how it is scaled
  };
  const Fit fits[] = {
      {"size 1400 1100", "\"1280x960 pixelated\""},
      {"size 700 560", "\"640x480 pixelated\""},
      {"size 1100 880", "\"1100x825 pixelated\""},
      {"size 400 336", "\"400x300 auto\""},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.viewport);
    ASSERT_EQ(browser_.Do(f.viewport), "ok null");
    EXPECT_EQ(browser_.Value("eval new Promise(r => setTimeout(() => { const i ="
                             " document.getElementById('screen'); const b = i.getBoundingClientRect();"
                             " r(Math.round(b.width) + 'x' + Math.round(b.height) + ' ' +"
                             " getComputedStyle(i).imageRendering); }, 100))"),
              f.shown);
  }
  ASSERT_EQ(browser_.Do(kOneToOne), "ok null");

  // A value moves on the line: the page shows the new picture within the bound.
  for (uint8_t z : {0x40, 0x80}) {
    long long before = PictureNumber();
    Bytes f = ModeFrame(kPlungeSetting, z);
    long long sent = NowMs();
    ASSERT_TRUE(line_.Write(f));
    EXPECT_EQ(Shown(before, kChangeArrivesMs), "true") << "a change in time";
    std::printf("change to browser: %lld ms\n", NowMs() - sent);
    Show(kPlungeSetting, z);
    EXPECT_TRUE(PageShowsTheScreen());
  }

  // Fifteen more: the median time from a frame on the line to the page
  // showing its picture (the page is polled every 10 ms, through the
  // driver: a bound from above).
  std::vector<long long> took;
  for (uint8_t z = 1; z <= 15; ++z) {
    long long before = PictureNumber();
    Bytes f = ModeFrame(kPlungeSetting, static_cast<uint8_t>(0x80 + z));
    long long sent = NowMs();
    ASSERT_TRUE(line_.Write(f));
    EXPECT_EQ(Shown(before, kChangeArrivesMs), "true") << "a change in time";
    took.push_back(NowMs() - sent);
    Reports(100);
  }
  std::sort(took.begin(), took.end());
  std::printf("change to page: median %lld ms of %zu (%lld to %lld)\n", took[took.size() / 2], took.size(),
              took.front(), took.back());
  RecordProperty("change_to_page_median_ms", static_cast<int>(took[took.size() / 2]));

  // Another screen, then F1 held: the panel's key shows pressed on the page.
  Show(kMenu);
  EXPECT_TRUE(PageShowsTheScreen());
  long long before = PictureNumber();
  X("xdotool keydown F1");
  EXPECT_EQ(Shown(before, kChangeArrivesMs + 500), "true") << "F1 held reaches the page";
  EXPECT_TRUE(PageShowsTheScreen());
  X("xdotool keyup F1");

  // The controller goes quiet: the page says the link is lost.
  EXPECT_EQ(browser_.Value("eval new Promise(r => { const end = performance.now() + 8000;"
                           " (function look() { if (document.body.dataset.link === 'lost')"
                           " return r(document.getElementById('link').textContent);"
                           " if (performance.now() > end) return r(''); setTimeout(look, 50); })(); })",
                           15000),
            "\"link lost\"");
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

// A password file of `mode` holding `text`; its path.
std::string WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
  return path;
}

std::string Base64(const std::string& s) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < s.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<uint8_t>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<uint8_t>(s[i + 2]);
    out += k[v >> 18 & 63];
    out += k[v >> 12 & 63];
    out += i + 1 < s.size() ? k[v >> 6 & 63] : '=';
    out += i + 2 < s.size() ? k[v & 63] : '=';
  }
  return out;
}

// A test certificate for 127.0.0.1 and its key, made by openssl in `dir`.
void MakeCertificate(const std::string& dir, std::string* cert, std::string* key) {
  *cert = dir + "/cert.pem";
  *key = dir + "/key.pem";
  Capture("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + *key +
          " -out " + *cert + " 2>&1", 30);
  ASSERT_NE(ReadFile(*cert), "") << "openssl made no certificate";
}

TEST_F(WebView, OverHttpsTheRightPasswordIsAskedFor) {
  std::string pw = WriteFile(dir_ + "/web-password", std::string(kPassword) + "\nsecond\n", 0600);
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(dir_, &cert, &key));
  Start({Listen(), "M74CLCD_WEB_PASSWORD_FILE=" + pw, "M74CLCD_WEB_CERT=" + cert,
         "M74CLCD_WEB_KEY=" + key});
  ASSERT_TRUE(browser_.Open(dir_ + "/profile", {"--ignore-certificate-errors"}));
  ASSERT_EQ(browser_.Value("goto " + Url("https")), "401") << "no password";
  ASSERT_EQ(browser_.Do("header Authorization Basic " + Base64("op:wrong")), "ok null");
  EXPECT_EQ(browser_.Value("goto " + Url("https")), "401") << "a wrong one";
  ASSERT_EQ(browser_.Do("header Authorization Basic " + Base64("op:second")), "ok null");
  EXPECT_EQ(browser_.Value("goto " + Url("https")), "401") << "the second line";
  browser_.Close();
  ASSERT_NO_FATAL_FAILURE(Watch({"--ignore-certificate-errors"}, "https", Base64(std::string("any user:") + kPassword)));
  EXPECT_TRUE(PagePicture() == Window());
  EXPECT_EQ(Status(Http(port_, Get("/"))), "") << "no plain HTTP on the port";
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

TEST_F(WebView, OnlyLookingIsAnsweredFromALoopbackName) {
  Start({Listen()});
  Show(kMenu);
  struct Case {
    const char* name;
    std::string request, status;
  };
  const Case cases[] = {
      {"GET", Get("/"), "HTTP/1.1 200 OK"},
      {"HEAD", "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK"},
      {"the state", Get("/state", "localhost:" + std::to_string(port_)), "HTTP/1.1 200 OK"},
      {"IPv6 loopback", Get("/screen.png", "[::1]:" + std::to_string(port_)), "HTTP/1.1 200 OK"},
      {"POST", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nF1",
       "HTTP/1.1 405 Method Not Allowed"},
      {"PUT", "PUT /screen.png HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"OPTIONS", "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://a.example\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"a foreign Host", Get("/", "evil.example:" + std::to_string(port_)), "HTTP/1.1 403 Forbidden"},
      {"a foreign address", Get("/state", "192.168.1.20"), "HTTP/1.1 403 Forbidden"},
      {"no Host", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"elsewhere", Get("/etc/passwd"), "HTTP/1.1 404 Not Found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string answer = Http(port_, k.request);
    EXPECT_EQ(Status(answer), k.status);
    std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    EXPECT_NE(head.find("X-Content-Type-Options: nosniff"), std::string::npos) << head;
    EXPECT_NE(head.find("Cache-Control: no-store"), std::string::npos);
    EXPECT_NE(head.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    EXPECT_EQ(head.find("Access-Control"), std::string::npos) << "no CORS";
  }
  std::string state = Http(port_, Get("/state"));
  EXPECT_NE(state.find("\"link\":\"ok\""), std::string::npos) << state;
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

TEST_F(WebView, EightViewersAreServedANinthIsRefused) {
  Start({Listen()});
  const std::string events = Get("/events");
  int viewers[kViewersMax + 1];
  for (int i = 0; i < kViewersMax; ++i) {
    viewers[i] = Connect(port_);
    ASSERT_GE(viewers[i], 0);
    send(viewers[i], events.data(), events.size(), MSG_NOSIGNAL);
    std::string stream = Receive(viewers[i], "event: picture");
    EXPECT_EQ(Status(stream), "HTTP/1.1 200 OK") << i;
  }
  EXPECT_EQ(Status(Http(port_, events)), "HTTP/1.1 503 Service Unavailable") << "the ninth";
  EXPECT_EQ(Status(Http(port_, Get("/state"))), "HTTP/1.1 200 OK") << "the rest is served";
  // One leaves: its place is free again once the server finds it gone (at its
  // next keep-alive), and a browser, refused until then, takes it.
  close(viewers[0]);
  ASSERT_NO_FATAL_FAILURE(Watch());
  EXPECT_TRUE(PageShowsTheScreen());
  for (int i = 1; i < kViewersMax; ++i) close(viewers[i]);
  EXPECT_EQ(End(), 0);
}

TEST_F(WebView, AViewerThatStopsReadingHoldsNeitherTheDisplayNorTheOthers) {
  Start({Listen()});
  Show(kMenu);
  ASSERT_NO_FATAL_FAILURE(Watch());
  auto key_to_report = [&](const char* label) {
    size_t from = reports_.size();
    X("xdotool keydown F1");
    long long pressed = NowMs();
    bool seen = false;
    for (int round = 0; round < 100 && !seen; ++round) {
      Reports(20);
      for (size_t i = from - from % 2; i + 1 < reports_.size(); i += 2)
        seen = seen || (reports_[i] == 0x6C && reports_[i + 1] == 0x00);
    }
    long long ms = NowMs() - pressed;
    X("xdotool keyup F1");
    Reports(200);
    EXPECT_TRUE(seen) << "F1 reported " << label;
    std::printf("key to report %s: %lld ms\n", label, ms);
    RecordProperty(std::string("key_to_report_ms_") + label, static_cast<int>(ms));
  };
  key_to_report("without_a_stuck_viewer");

  // A viewer asks for pictures and an event stream and never reads either:
  // far more pictures than its small receive buffer and the sockets hold.
  int stuck = Connect(port_, kSmallBuffer);
  ASSERT_GE(stuck, 0);
  std::string many;
  for (int i = 0; i < 1000; ++i)
    many += "GET /screen.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(stuck, many.data(), many.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  int stuck_events = Connect(port_);
  ASSERT_GE(stuck_events, 0);
  std::string events = Get("/events");
  send(stuck_events, events.data(), events.size(), MSG_NOSIGNAL);
  Reports(300);
  for (uint8_t z : {0x10, 0x20, 0x30}) {
    long long before = PictureNumber();
    Show(kPlungeSetting, z);
    key_to_report("with_a_stuck_viewer");
    EXPECT_EQ(Shown(before, kChangeArrivesMs * 3), "true") << "the browser keeps up";
    EXPECT_TRUE(PageShowsTheScreen());
  }
  int unread = 0;
  ioctl(stuck, FIONREAD, &unread);
  EXPECT_GT(unread, 0) << "the stuck viewer was sent pictures it never read";
  // Esc ends the program at once with the stuck viewer still connected.
  long long esc = NowMs();
  EXPECT_EQ(End(), 0);
  std::printf("Esc to exit with a stuck viewer: %lld ms\n", NowMs() - esc);
  close(stuck);
  close(stuck_events);
  EXPECT_EQ(ReadFile(Log()), "");
}

// What openssl s_client agrees with the view: "TLSv1.2 ECDHE-RSA-AES128-GCM-SHA256",
// or "" when the handshake fails.
std::string Agreed(int port, const std::string& flags) {
  std::string out = Capture("echo | openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " +
                            flags + " 2>&1", 15);
  const std::string mark = "New, ";
  size_t at = out.find(mark);
  if (at == std::string::npos || out.compare(at, 11, "New, (NONE)") == 0) return "";
  at += mark.size();
  std::string line = out.substr(at, out.find('\n', at) - at);   // "TLSv1.2, Cipher is X"
  size_t comma = line.find(", Cipher is ");
  return comma == std::string::npos ? line : line.substr(0, comma) + " " + line.substr(comma + 12);
}

TEST_F(WebView, OnlyTls12OrNewerWithForwardSecrecyAndAWrongPasswordWaits) {
  std::string pw = WriteFile(dir_ + "/web-password", std::string(kPassword) + "\n", 0600);
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(dir_, &cert, &key));
  Start({Listen(), "M74CLCD_WEB_PASSWORD_FILE=" + pw, "M74CLCD_WEB_CERT=" + cert, "M74CLCD_WEB_KEY=" + key});
  struct Case {
    const char* flags;
    const char* agreed;   // "": refused
  };
  const Case cases[] = {
      {"-tls1 -cipher DEFAULT@SECLEVEL=0", ""},
      {"-tls1_1 -cipher DEFAULT@SECLEVEL=0", ""},
      {"-tls1_2 -cipher AES128-GCM-SHA256", ""},   // RSA key exchange: no forward secrecy
      {"-tls1_2 -cipher AES128-SHA", ""},
      {"-tls1_2 -cipher AES256-SHA256", ""},
      {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA", ""},   // not an authenticated cipher
      {"-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", "TLSv1.2 ECDHE-RSA-AES128-GCM-SHA256"},
      {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", "TLSv1.2 ECDHE-RSA-CHACHA20-POLY1305"},
      {"-tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256", "TLSv1.3 TLS_AES_128_GCM_SHA256"},
  };
  for (const Case& k : cases) EXPECT_EQ(Agreed(port_, k.flags), k.agreed) << k.flags;

  // Three wrong passwords on one connection: each answer waits about a second.
  auto curl = [&](const std::string& login, int requests) {
    std::string cmd = "curl -sk -w \"%{http_code} \" -u \"" + login + "\"";
    for (int i = 0; i < requests; ++i) cmd += " -o /dev/null " + Url("https") + "state";
    return Capture(cmd, 30);
  };
  long long t0 = NowMs();
  EXPECT_EQ(curl("op:wrong", 3), "401 401 401 ");
  long long wrong3 = NowMs() - t0;
  EXPECT_GE(wrong3, 2700) << "three wrong passwords answered in " << wrong3 << " ms";
  // While a wrong password waits, the address's other connections wait too.
  std::string late;
  std::thread guess([&] { late = curl("op:wrong", 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long long t1 = NowMs();
  EXPECT_EQ(curl(std::string("op:") + kPassword, 1), "200 ");
  long long other = NowMs() - t1;
  guess.join();
  EXPECT_EQ(late, "401 ");
  EXPECT_GE(other, 500) << "the other connection did not wait";
  std::printf("three wrong passwords: %lld ms; the right one beside a wrong one: %lld ms\n", wrong3, other);
  // Once the pause is over, the right password is answered as before.
  EXPECT_EQ(curl(std::string("op:") + kPassword, 1), "200 ");
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

// The page's canvas as the browser holds it, read back as a PNG.
Picture CanvasOf(testx::Browser& b, const std::string& dir, const std::string& window = "window") {
  std::string png = dir + "/canvas.png";
  unlink(png.c_str());
  if (b.Do("save " + png + " " + window + ".document.getElementById('screen').toDataURL('image/png')") !=
      "ok null")
    return {};
  return ReadPicture(png);
}

// The screen changes 20 times a second while it lives, as on a running
// machine: Z moves on the manual screen.
class Frames {
 public:
  explicit Frames(testx::Pty& line) : thread_([this, &line] {
      for (uint8_t z = 0; on_; ++z) {
        line.Write(ModeFrame(kManual, z));
        testx::ReadFor(line.master(), 50);
      }
    }) {}
  ~Frames() {
    on_ = false;
    thread_.join();
  }

 private:
  std::atomic<bool> on_{true};
  std::thread thread_;
};

// The canvas the stream paints, rectangle by rectangle, equals /screen.png,
// and so it does again after the program is restarted under the page: the
// page's stream is taken up again and starts from a whole picture.
TEST_F(WebView, TheCanvasEqualsTheScreenAfterPartialUpdatesAndAReconnect) {
  Start({Listen()});
  Show(kManual);
  ASSERT_NO_FATAL_FAILURE(Watch());
  auto painted = [&] { return std::atoll(browser_.Value("eval +document.getElementById('screen').painted").c_str()); };
  auto settles_equal = [&] {
    for (int round = 0; round < 20; ++round) {
      usleep(200000);
      Picture canvas = CanvasOf(browser_, dir_), png = ScreenPng();
      if (!canvas.empty() && canvas == png) return true;
    }
    return false;
  };
  for (int restart = 0; restart < 2; ++restart) {
    SCOPED_TRACE(restart ? "after a restart" : "from the start");
    long long before = painted();
    {
      Frames frames(line_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
    long long updates = painted() - before;
    EXPECT_GE(updates, 20) << "pictures painted in 2 s of 20 a second";
    std::printf("%lld pictures painted in 2 s\n", updates);
    EXPECT_TRUE(settles_equal()) << "the canvas equals /screen.png";
    if (restart) break;
    // The program ends in the middle of a stream of changes and comes back.
    {
      Frames frames(line_);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ASSERT_EQ(End(), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Start({Listen()});
      long long was = painted();
      EXPECT_TRUE(WaitFor([&] { return painted() > was + 5; }, 10000)) << "the stream is taken up again";
    }
  }
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(ReadFile(Log()), "");
}

// Six and then ten tabs of one browser (which allows a host six connections):
// they share one stream, and every tab keeps getting pictures and shows the
// screen. The label of a page whose pictures stop says so.
TEST_F(WebView, SixAndTenTabsOfOneBrowserEachKeepGettingPictures) {
  Start({Listen()});
  Show(kManual);
  ASSERT_NO_FATAL_FAILURE(Watch({"--disable-popup-blocking"}));
  ASSERT_EQ(browser_.Value("eval (window.tabs = [], 0)"), "0");
  const std::string numbers =
      "eval [window].concat(window.tabs).map(w => { const c = w.document.getElementById('screen');"
      " return c ? +(c.painted || 0) : -1; }).join(' ')";
  auto painted = [&] {
    std::vector<long long> out;
    std::string text = browser_.Value(numbers);
    text = text.substr(1, text.size() - 2);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      out.push_back(std::atoll(text.substr(at, end - at).c_str()));
      at = end + 1;
    }
    return out;
  };
  for (int tabs : {6, 10}) {
    SCOPED_TRACE(std::to_string(tabs) + " tabs");
    ASSERT_EQ(browser_.Value("eval (() => { while (window.tabs.length < " + std::to_string(tabs - 1) +
                             ") window.tabs.push(window.open('/', 'tab' + window.tabs.length)); return window.tabs.length + 1; })()"),
              std::to_string(tabs));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));   // the new tabs load
    {
      Frames frames(line_);
      std::vector<long long> before = painted();
      std::this_thread::sleep_for(std::chrono::milliseconds(3000));
      std::vector<long long> after = painted();
      ASSERT_EQ(before.size(), static_cast<size_t>(tabs));
      ASSERT_EQ(after.size(), static_cast<size_t>(tabs));
      for (int t = 0; t < tabs; ++t) {
        EXPECT_GE(after[t] - before[t], 20) << "tab " << t << " painted " << after[t] - before[t];
      }
      std::printf("%d tabs: tab 0 painted %lld, tab %d %lld in 3 s\n", tabs, after[0] - before[0], tabs - 1,
                  after[tabs - 1] - before[tabs - 1]);
    }
    // The screen holds still: every tab shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Picture png = ScreenPng();
    ASSERT_FALSE(png.empty());
    for (int t = 0; t < tabs; ++t) {
      std::string w = t == 0 ? "window" : "window.tabs[" + std::to_string(t - 1) + "]";
      EXPECT_TRUE(CanvasOf(browser_, dir_, w) == png) << "tab " << t << " shows the screen";
    }
  }
  EXPECT_EQ(browser_.Value("eval document.getElementById('link').textContent"), "\"live\"");
  // The first tab, which holds the stream, loads the page again: another tab
  // takes the stream over, and the first, now fed by it, starts from the
  // picture as that tab has it and keeps getting pictures.
  ASSERT_EQ(browser_.Value("goto " + Url()), "200");
  ASSERT_EQ(Shown(0, 10000), "true") << "the first tab has a picture again";
  {
    Frames frames(line_);
    long long before = std::atoll(browser_.Value("eval +(document.getElementById('screen').painted || 0)").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    long long after = std::atoll(browser_.Value("eval +(document.getElementById('screen').painted || 0)").c_str());
    EXPECT_GE(after - before, 20) << "pictures through another tab's stream";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(CanvasOf(browser_, dir_) == ScreenPng()) << "the first tab shows the screen";
  // The program stops (its web view with it): within a few seconds the page
  // says its pictures have stopped; they come again, and so does "live".
  Frames frames(line_);
  kill(program_.pid, SIGSTOP);
  std::string said = browser_.Value(
      "eval new Promise(r => { const end = performance.now() + 12000; (function look() {"
      " const t = document.getElementById('link').textContent;"
      " if (t.startsWith('no pictures for') || performance.now() > end) return r(t);"
      " setTimeout(look, 100); })(); })", 20000);
  kill(program_.pid, SIGCONT);
  EXPECT_EQ(said.rfind("\"no pictures for", 0), 0u) << said;
  EXPECT_EQ(browser_.Value(
                "eval new Promise(r => { const end = performance.now() + 12000; (function look() {"
                " const t = document.getElementById('link').textContent;"
                " if (t === 'live' || performance.now() > end) return r(t); setTimeout(look, 100); })(); })",
                20000),
            "\"live\"");
  browser_.Value("eval [...Array(9).keys()].forEach(i => window.open('', 'tab' + i).close())");
  EXPECT_EQ(End(), 0);
}

// The value of "key":"..." in a JSON text ("" when it is not there).
std::string JsonText(const std::string& json, const std::string& key) {
  std::string mark = "\"" + key + "\":\"";
  size_t at = json.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  return json.substr(at, json.find('"', at) - at);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(WebView, StateEventsComeWhenWhatThePageShowsChangesAndItShowsThem) {
  Start({Listen()});
  Show(kManual);
  int s = Connect(port_);
  ASSERT_GE(s, 0);
  const std::string events = Get("/events");
  send(s, events.data(), events.size(), MSG_NOSIGNAL);
  // Z moves 20 times a second for 2 s: pictures, but one state only.
  for (uint8_t z = 1; z <= 40; ++z) {
    line_.Write(ModeFrame(kManual, z));
    Reports(50);
  }
  Show(kMenu);   // another screen: a state again
  Reports(300);
  char buf[65536];
  std::string stream;
  for (ssize_t n; (n = recv(s, buf, sizeof buf, MSG_DONTWAIT)) > 0;) stream.append(buf, static_cast<size_t>(n));
  close(s);
  EXPECT_GE(Count(stream, "event: picture"), 5u) << stream;
  EXPECT_EQ(Count(stream, "event: state"), 2u) << stream;
  // The first picture is the whole screen, those after it the parts that changed.
  size_t first = stream.find("event: picture\n");
  ASSERT_NE(first, std::string::npos);
  size_t rect = stream.find('\n', stream.find("data: ", first)) + 1;
  EXPECT_EQ(stream.compare(rect, 22, "data: 0 0 640 480 iVBO"), 0) << stream.substr(rect, 40);
  EXPECT_EQ(Count(stream, "data: 0 0 640 480 "), 1u) << "one whole picture";
  // The page shows the state beside the picture, as text.
  ASSERT_NO_FATAL_FAILURE(Watch());
  std::string screen = JsonText(Http(port_, Get("/state")), "screen");
  ASSERT_NE(screen, "");
  EXPECT_EQ(browser_.Value("eval document.getElementById('state').textContent"), "\"" + screen + "\"");
  EXPECT_EQ(End(), 0);
}

// --- peers that try to lock the view out

// Peers on threads of their own, each playing `body` until the test is done
// with them (each body's rounds are bounded too).
class Attack {
 public:
  Attack(int count, const std::function<void(const std::atomic<bool>& stop)>& body) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, body] { body(stop_); });
  }
  ~Attack() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Sleeps in steps, so a peer stops promptly; false once told to stop.
bool Pause(const std::atomic<bool>& stop, int ms) {
  for (int t = 0; t < ms && !stop; t += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !stop;
}

// Whether the server has closed the connection, without reading what it sent.
bool ClosedByServer(int s) {
  pollfd p = {s, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

constexpr int kTrickleMs = 1000;     // a byte a second: any idle timeout it resets
constexpr int kAttackRounds = 100;   // connections each peer makes at most
// More than the view holds connections at all (32, and as many closing).
constexpr int kTricklers = 80;

// Sends `start`, then a byte every kTrickleMs, for as long as the server keeps
// the connection; then again. Counts the connections the server closed.
void Trickle(int port, const std::string& start, const std::atomic<bool>& stop, std::atomic<int>* closed) {
  for (int round = 0; round < kAttackRounds && !stop; ++round) {
    int s = Connect(port);
    if (s < 0) {
      Pause(stop, 100);
      continue;
    }
    send(s, start.data(), start.size(), MSG_NOSIGNAL);
    bool gone = false;
    while (!gone && Pause(stop, kTrickleMs)) gone = ClosedByServer(s) || send(s, "X", 1, MSG_NOSIGNAL) != 1;
    if (gone) ++*closed;
    close(s);
    Pause(stop, 100);
  }
}

// Asks for the event stream and never reads it; again when closed.
void NeverReadsEvents(int port, const std::atomic<bool>& stop, std::atomic<int>* closed) {
  const std::string events = Get("/events");
  for (int round = 0; round < kAttackRounds && !stop; ++round) {
    int s = Connect(port);
    if (s < 0) {
      Pause(stop, 100);
      continue;
    }
    send(s, events.data(), events.size(), MSG_NOSIGNAL);
    bool gone = false;
    while (!gone && Pause(stop, 100)) gone = ClosedByServer(s);
    if (gone) ++*closed;
    close(s);
    Pause(stop, 200);
  }
}

// The start of a TLS ClientHello: a handshake record announcing 512 bytes.
const std::string kHelloStart("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);

TEST_F(WebView, NoPeerLocksTheViewOut) {
  std::string pw = WriteFile(dir_ + "/web-password", std::string(kPassword) + "\n", 0600);
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(dir_, &cert, &key));
  const std::vector<std::string> https = {"M74CLCD_WEB_PASSWORD_FILE=" + pw, "M74CLCD_WEB_CERT=" + cert,
                                          "M74CLCD_WEB_KEY=" + key};
  struct Case {
    const char* name;
    bool tls;
    int peers;
    std::function<void(int port, const std::atomic<bool>&, std::atomic<int>*)> peer;
  };
  const Case cases[] = {
      {"headers trickled a byte a second", false, kTricklers,
       [](int port, const std::atomic<bool>& stop, std::atomic<int>* closed) {
         Trickle(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-", stop, closed);
       }},
      {"ClientHellos trickled a byte a second", true, kTricklers,
       [](int port, const std::atomic<bool>& stop, std::atomic<int>* closed) {
         Trickle(port, kHelloStart, stop, closed);
       }},
      {"event streams never read, more than there are places", false, kViewersMax + 2, NeverReadsEvents},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    port_ = FreePort();
    std::vector<std::string> env = {Listen()};
    if (k.tls) env.insert(env.end(), https.begin(), https.end());
    Start(env);
    Show(kPlungeSetting);
    std::vector<std::string> flags;
    if (k.tls) flags.push_back("--ignore-certificate-errors");
    ASSERT_TRUE(browser_.Open(dir_ + "/profile", flags)) << "chromium did not start";
    ASSERT_EQ(browser_.Do(kOneToOne), "ok null");
    if (k.tls) {
      ASSERT_EQ(browser_.Do("header Authorization Basic " + Base64(std::string("op:") + kPassword)), "ok null");
    }
    {
      // The screen changes 20 times a second, as on a running machine: Z moves.
      std::atomic<bool> framing{true};
      std::thread frames([&] {
        for (uint8_t z = 0; framing; ++z) {
          line_.Write(ModeFrame(kManual, z));
          testx::ReadFor(line_.master(), 50);
        }
      });
      std::atomic<int> closed{0};
      int port = port_;
      {
        Attack attack(k.peers, [&](const std::atomic<bool>& stop) { k.peer(port, stop, &closed); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));   // they are in, and at it
        // An honest browser's first picture, with the peers at it. Held out,
        // it would wait for the peers' deadline at least (5 s).
        long long asked = NowMs();
        EXPECT_EQ(browser_.Value("goto " + Url(k.tls ? "https" : "http")), "200");
        EXPECT_EQ(Shown(0, 10000), "true") << "the page shows a picture";
        long long first = NowMs() - asked;
        EXPECT_LT(first, 3000) << "the first picture waited for the peers";
        std::printf("%s: first picture after %lld ms\n", k.name, first);
        RecordProperty(std::string("first_picture_ms ") + k.name, static_cast<int>(first));
        // The peers are closed within their limits (the bound is a watchdog's).
        long long started = NowMs();
        EXPECT_TRUE(WaitFor([&] { return closed >= k.peers; }, 20000)) << closed << " closed";
        std::printf("%s: %d peers closed within %lld ms more\n", k.name, closed.load(), NowMs() - started);
        long long before = PictureNumber();
        EXPECT_EQ(Shown(before, 3000), "true") << "the browser keeps getting pictures";
      }
      framing = false;
      frames.join();
    }
    browser_.Close();
    RemoveTree(dir_ + "/profile");
    EXPECT_EQ(End(), 0) << "Esc ends the program";
    EXPECT_EQ(ReadFile(Log()), "");
  }
}

// A stream whose reader stops taking it is closed once its data has waited a
// few seconds to be handed over (the sockets between them full); one that
// reads, beside it, is kept all the while.
TEST_F(WebView, AStreamWhoseReaderStopsIsClosedAndOneThatReadsIsKept) {
  Start({Listen()});
  Show(kManual);
  Frames frames(line_);
  const std::string events = Get("/events");
  int stops = Connect(port_, kSmallBuffer), reads = Connect(port_);
  ASSERT_GE(stops, 0);
  ASSERT_GE(reads, 0);
  send(stops, events.data(), events.size(), MSG_NOSIGNAL);
  send(reads, events.data(), events.size(), MSG_NOSIGNAL);
  std::string first = Receive(stops, "event: picture");
  EXPECT_EQ(Status(first), "HTTP/1.1 200 OK");
  // For 8 s `stops` reads nothing; `reads` takes all that comes.
  long long stopped = NowMs();
  std::string taken;
  char buf[65536];
  bool reader_closed = false;
  while (!reader_closed && NowMs() - stopped < 8000) {
    pollfd p = {reads, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      ssize_t n = recv(reads, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) taken.append(buf, static_cast<size_t>(n));
      reader_closed = n == 0;
    }
  }
  EXPECT_FALSE(reader_closed) << "the stream that reads was closed";
  EXPECT_GE(Count(taken, "event: picture"), 80u) << "the reader kept getting pictures";
  // Then it reads again: what the sockets held, and then the end (the
  // server's end of the connection is queued behind what it had sent),
  // within 2 s. A stream still open would go on; the idle timeout (10 s
  // without a byte moved) would end it only later.
  std::string rest;
  bool ended = false;
  for (long long until = NowMs() + 2000; !ended && NowMs() < until;) {
    pollfd p = {stops, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(stops, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) rest.append(buf, static_cast<size_t>(n));
    ended = n == 0 || (n < 0 && errno != EAGAIN);
  }
  EXPECT_TRUE(ended) << "the stream that stopped reading was not closed";
  EXPECT_LT(Count(rest, "event: picture"), 100u) << "it was sent what the sockets hold, no more";
  std::printf("the reader got %zu pictures in 8 s; the stalled stream %zu, then its end\n",
              Count(taken, "event: picture"), Count(first + rest, "event: picture"));
  close(stops);
  close(reads);
  EXPECT_EQ(End(), 0);
}

// The README's way for a site that prefers noVNC: Debian's websockify with
// TLS and a login in front of the remote view's loopback port.
TEST_F(WebView, NoVncThroughWebsockifyShowsTheRemoteViewBehindALogin) {
  if (access("/usr/bin/websockify", X_OK) != 0 || access("/usr/share/novnc/vnc.html", R_OK) != 0)
    GTEST_SKIP() << "websockify or novnc is not installed";
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(dir_, &cert, &key));
  int vnc = FreePort();
  Start({"M74CLCD_VNC=127.0.0.1:" + std::to_string(vnc)});
  Show(kPlungeSetting);
  helper_ = Spawn({"/usr/bin/websockify", "--web", "/usr/share/novnc", "--ssl-only", "--cert", cert,
                   "--key", key, "--web-auth", "--auth-plugin", "BasicHTTPAuth", "--auth-source",
                   std::string("op:") + kPassword, "127.0.0.1:" + std::to_string(port_),
                   "127.0.0.1:" + std::to_string(vnc)},
                  {}, dir_, dir_ + "/websockify.log");
  ASSERT_TRUE(WaitFor([&] {
    int s = Connect(port_);
    return s >= 0 && close(s) == 0;
  }, 10000)) << ReadFile(dir_ + "/websockify.log");
  ASSERT_TRUE(browser_.Open(dir_ + "/profile", {"--ignore-certificate-errors"}));
  ASSERT_EQ(browser_.Do("size 1000 700"), "ok null");
  const std::string page = Url("https") + "vnc.html?autoconnect=true&view_only=true";
  EXPECT_EQ(browser_.Value("goto " + page), "401") << "no login";
  ASSERT_EQ(browser_.Do("header Authorization Basic " + Base64(std::string("op:") + kPassword)),
            "ok null");
  ASSERT_EQ(browser_.Value("goto " + page), "200");
  std::string canvas = dir_ + "/canvas.png";
  bool same = false;
  for (int round = 0; round < 40 && !same; ++round) {
    usleep(250000);
    unlink(canvas.c_str());
    browser_.Do("save " + canvas + " document.querySelector('canvas').toDataURL('image/png')");
    Picture got = ReadPicture(canvas);
    same = !got.empty() && got == Window();
  }
  EXPECT_TRUE(same) << "noVNC's canvas shows the window";
  EXPECT_EQ(Stop(helper_, SIGTERM, 3000), 0);
  EXPECT_EQ(End(), 0);
}

TEST_F(WebView, ASettingThatCannotBeUsedIsReportedInOneLineAndTheDisplayRunsOn) {
  std::string open = WriteFile(dir_ + "/open-password", "grind-74\n", 0644);
  Start({"M74CLCD_WEB=0.0.0.0:" + std::to_string(port_), "M74CLCD_WEB_PASSWORD_FILE=" + open});
  EXPECT_EQ(Http(port_, Get("/")), "") << "nothing listens";
  size_t from = reports_.size();
  X("xdotool key Right");
  Reports(800);
  bool moved = false;
  for (size_t i = from; i + 1 < reports_.size(); i += 2)
    moved = moved || (reports_[i] == kFullReport && reports_[i + 1] == 0x02);
  EXPECT_TRUE(moved) << "the display runs on";
  EXPECT_EQ(End(), 0);
  std::string log = ReadFile(Log());
  EXPECT_EQ(log.rfind("m74clcd: web view off: ", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(log.find("grind-74"), std::string::npos) << "never the password";
}
}  // namespace
