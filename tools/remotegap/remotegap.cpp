// Times the pictures a healthy VNC viewer receives from the display's remote
// view while a hostile peer is at the server: the viewer asks for the whole
// screen again as soon as a picture is complete, and the gaps between
// complete pictures are reported (median and max, ms).
//
//   m74remotegap PORT SECONDS none|cuttext|stuck|handshake
//
// cuttext:   announces a 1 MiB clipboard text and sends a byte every 0.45 s
// stuck:     asks for many whole pictures and never reads (again when dropped)
// handshake: trickles its version a byte every 0.45 s (again when closed)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kW = 640, kH = 480;
constexpr int kTrickleMs = 450;
constexpr int kMaxGaps = 100000;

std::atomic<bool> stop{false};
int port;

bool Pause(int ms) {
  for (int t = 0; t < ms && !stop; t += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !stop;
}

int Dial(int rcvbuf = 0) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit = {5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  close(s);
  return -1;
}

bool ReadN(int s, size_t n) {
  std::vector<char> b(n);
  for (size_t got = 0; got < n;) {
    ssize_t r = recv(s, b.data() + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// RFB 3.8 without security, up to the end of ServerInit.
bool Handshake(int s) {
  unsigned char count = 0, init[24];
  const unsigned char none = 1, shared = 1;
  if (!ReadN(s, 12) || send(s, "RFB 003.008\n", 12, MSG_NOSIGNAL) != 12) return false;
  if (recv(s, &count, 1, MSG_WAITALL) != 1 || count == 0 || !ReadN(s, count)) return false;
  if (send(s, &none, 1, MSG_NOSIGNAL) != 1 || !ReadN(s, 4) || send(s, &shared, 1, MSG_NOSIGNAL) != 1)
    return false;
  if (recv(s, init, sizeof init, MSG_WAITALL) != sizeof init) return false;
  uint32_t name = static_cast<uint32_t>(init[20]) << 24 | init[21] << 16 | init[22] << 8 | init[23];
  return ReadN(s, name);
}

bool Closed(int s) {
  pollfd p = {s, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void CutText() {
  while (!stop) {
    int s = Dial();
    if (s < 0 || !Handshake(s)) {
      if (s >= 0) close(s);
      Pause(100);
      continue;
    }
    const unsigned char header[8] = {6, 0, 0, 0, 0x00, 0x10, 0x00, 0x00};
    send(s, header, sizeof header, MSG_NOSIGNAL);
    while (Pause(kTrickleMs) && !Closed(s) && send(s, "x", 1, MSG_NOSIGNAL) == 1) {
    }
    close(s);
  }
}

void Stuck() {
  while (!stop) {
    int s = Dial(4096);
    if (s < 0 || !Handshake(s)) {
      if (s >= 0) close(s);
      Pause(100);
      continue;
    }
    const unsigned char request[10] = {3, 0, 0, 0, 0, 0, kW >> 8, kW & 0xFF, kH >> 8, kH & 0xFF};
    for (int i = 0; i < 200; ++i) send(s, request, sizeof request, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (Pause(100) && !Closed(s)) {
    }
    close(s);
  }
}

void TrickledHandshake() {
  const char version[] = "RFB 003.008\n";
  while (!stop) {
    int s = Dial();
    if (s < 0) {
      Pause(100);
      continue;
    }
    for (int i = 0; i < 12 && Pause(kTrickleMs) && !Closed(s); ++i) send(s, version + i, 1, MSG_NOSIGNAL);
    while (Pause(100) && !Closed(s)) {
    }
    close(s);
  }
}

// --- the healthy viewer
std::vector<double> gaps;
Clock::time_point last;
bool complete;

void Finished(rfbClient*) {
  auto now = Clock::now();
  if (gaps.size() < kMaxGaps) gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
  last = now;
  complete = true;
}
void Quiet(const char*, ...) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: m74remotegap PORT SECONDS none|cuttext|stuck|handshake\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  port = std::atoi(argv[1]);
  double seconds = std::atof(argv[2]);
  std::string kind = argv[3];
  void (*hostile)() = kind == "cuttext" ? CutText : kind == "stuck" ? Stuck
                      : kind == "handshake" ? TrickledHandshake : nullptr;
  if (hostile == nullptr && kind != "none") return std::fprintf(stderr, "unknown peer %s\n", argv[3]), 2;
  rfbClientLog = rfbClientErr = Quiet;
  rfbClient* c = rfbGetClient(8, 3, 4);
  free(c->serverHost);
  c->serverHost = strdup("127.0.0.1");
  c->serverPort = port;
  c->FinishedFrameBufferUpdate = Finished;
  if (!rfbInitClient(c, nullptr, nullptr)) return std::fprintf(stderr, "no server on port %d\n", port), 1;
  std::thread peer;
  if (hostile) peer = std::thread(hostile);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));   // the peer is at it
  last = Clock::now();
  gaps.clear();
  auto end = last + std::chrono::duration<double>(seconds);
  SendFramebufferUpdateRequest(c, 0, 0, kW, kH, FALSE);
  while (Clock::now() < end) {
    int n = c->buffered > 0 ? 1 : WaitForMessage(c, 100000);
    if (n < 0 || (n > 0 && !HandleRFBServerMessage(c))) break;
    if (complete) {
      complete = false;
      SendFramebufferUpdateRequest(c, 0, 0, kW, kH, FALSE);
    }
  }
  // The time since the last picture counts too: a viewer frozen to the end.
  Finished(c);
  stop = true;
  if (peer.joinable()) peer.join();
  free(c->frameBuffer);
  rfbClientCleanup(c);
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::printf("%-10s %8zu %12.1f %10.1f\n", kind.c_str(), gaps.size() - 1, median, sorted.back());
  return 0;
}
