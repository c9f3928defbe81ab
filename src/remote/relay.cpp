// The relay between the viewers and the VNC library (see relay.h).
//
// One thread polls the listening socket, a wake-up counter and, for each
// viewer, its connection ("peer") and this end of its socket pair ("near"; the
// library is handed the other end, "far", and closes it itself). From the peer
// come bytes that are cut into messages; whole ones go to near. From near
// comes what the library sends; it goes to the peer as fast as the peer takes
// it. The library is handed far only once the viewer's version has come
// whole: the library looks for a WebSocket request first and would wait for
// the first bytes, so they must be there.
#include "remote/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/console.h"
#include "platform/display.h"
#include "remote/frame.h"

namespace {
constexpr int kBacklog = 8;
constexpr size_t kInMax = 2 * kRfbPassMax;   // whole messages waiting for the library, and a part
// Room for two whole raw pictures at 32 bits a pixel: a viewer that lets more
// pile up has fallen behind.
constexpr size_t kOutMax = 2 * static_cast<size_t>(kScreenWidth) * kScreenHeight * 4 + 65536;
// Out of descriptors, the listening socket is left alone this long (ms): the
// connection stays in the queue and would wake every poll at once.
constexpr long long kAcceptPauseMs = 1000;
constexpr int kQueueMax = 2 * kRelayViewersMax;
constexpr int kPolls = 2 + 2 * kRelayViewersMax;
constexpr char kNoDescriptors[] =
    "m74clcd: remote view: out of file descriptors, new viewers are not taken for now";

struct Link {
  int peer;   // -1: the place is free
  int near;
  int far;                // -1 once handed to the library
  RfbPeer rfb;
  long long opened_ms;    // the handshake's deadline runs from here
  long long message_ms;   // since when a message has been part-way in; 0: none
  long long sending_ms;   // since when output has waited for the viewer; 0: none
  // From the viewer: [0, pass) whole messages for the library, then a part.
  uint8_t in[kInMax];
  size_t in_n, pass;
  size_t drop;            // bytes of a dropped message still to come
  // To the viewer: [out_at, out_n) not yet taken.
  uint8_t out[kOutMax];
  size_t out_at, out_n;
  size_t version_left;    // the library's version line, already said by the relay
};

Link links[kRelayViewersMax];
int listen_fd = -1;
int wake_fd = -1;
bool asks_password;
std::thread relay;
std::atomic<bool> relaying;
long long accept_pause_until_ms;
bool told_out_of_descriptors;

std::mutex queue_lock;
int queue[kQueueMax];
int queued;

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool Again(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR); }

// --- the listening socket

bool Listen(const RemoteListen& where) {
  int family = where.ipv6 ? AF_INET6 : AF_INET;
  listen_fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) return false;
  int one = 1;
  setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage a{};
  socklen_t size;
  if (where.ipv6) {
    setsockopt(listen_fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(static_cast<uint16_t>(where.port));
    inet_pton(AF_INET6, where.host, &a6->sin6_addr);
    size = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_port = htons(static_cast<uint16_t>(where.port));
    inet_pton(AF_INET, where.host, &a4->sin_addr);
    size = sizeof *a4;
  }
  if (bind(listen_fd, reinterpret_cast<sockaddr*>(&a), size) == 0 && listen(listen_fd, kBacklog) == 0)
    return true;
  int why = errno;
  close(listen_fd);
  listen_fd = -1;
  errno = why;
  return false;
}

bool OutOfDescriptors(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }

void PauseAccepting(long long now) {
  accept_pause_until_ms = now + kAcceptPauseMs;
  if (!told_out_of_descriptors) ConsoleErr(kNoDescriptors);
  told_out_of_descriptors = true;
}

// --- a viewer's place

void Drop(Link& l) {
  close(l.peer);
  close(l.near);
  if (l.far >= 0) close(l.far);
  l.peer = l.near = l.far = -1;
}

int Handshaking() {
  int n = 0;
  for (const Link& l : links) n += l.peer >= 0 && l.rfb.stage != RfbStage::kNormal;
  return n;
}

Link* FreeLink() {
  for (Link& l : links)
    if (l.peer < 0) return &l;
  return nullptr;
}

bool Queue(int fd) {
  std::lock_guard<std::mutex> hold(queue_lock);
  if (queued == kQueueMax) return false;
  queue[queued++] = fd;
  return true;
}

// A newcomer: told the server's version at once (the server speaks first), so
// its first words show whether it speaks RFB at all.
void Open(Link& l, int peer, const int (&pair)[2], long long now) {
  l.peer = peer;
  l.near = pair[0];
  l.far = pair[1];
  l.rfb = RfbNewPeer(asks_password);
  l.opened_ms = now;
  l.message_ms = l.sending_ms = 0;
  l.in_n = l.pass = l.drop = 0;
  l.out_at = l.out_n = 0;
  l.version_left = kRfbVersionSize;
  int one = 1;
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (send(peer, kRfbServerVersion, kRfbVersionSize, MSG_NOSIGNAL | MSG_DONTWAIT) !=
      static_cast<ssize_t>(kRfbVersionSize))
    Drop(l);
}

void Accept(long long now) {
  int peer = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (peer < 0) {
    if (OutOfDescriptors(errno)) PauseAccepting(now);
    return;
  }
  Link* l = FreeLink();
  if (l == nullptr || Handshaking() >= kRelayHandshakesMax) {
    close(peer);   // refused: every place is taken, or enough are in the handshake
    return;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    int why = errno;
    close(peer);
    if (OutOfDescriptors(why)) PauseAccepting(now);
    return;
  }
  Open(*l, peer, pair, now);
}

// --- from the viewer to the library

void Remove(Link& l, size_t at, size_t n) {
  std::memmove(l.in + at, l.in + at + n, l.in_n - at - n);
  l.in_n -= n;
}

// Cuts what has come into messages; false when the viewer said something this
// server does not take.
bool Cut(Link& l, long long now) {
  bool finished = false;
  for (;;) {
    if (l.drop > 0) {
      size_t n = std::min(l.drop, l.in_n - l.pass);
      Remove(l, l.pass, n);
      l.drop -= n;
      if (l.drop > 0) break;
      finished = true;
      continue;
    }
    RfbCut cut = RfbNextMessage(l.rfb, l.in + l.pass, l.in_n - l.pass);
    if (cut.verdict == RfbCut::kRefuse) return false;
    if (cut.verdict == RfbCut::kNeedMore) break;
    RfbTaken(&l.rfb, l.in + l.pass);
    if (cut.verdict == RfbCut::kPass)
      l.pass += cut.length;
    else
      l.drop = cut.length;
    finished = true;
  }
  bool part_way = l.drop > 0 || l.in_n > l.pass;
  if (!part_way)
    l.message_ms = 0;
  else if (finished || l.message_ms == 0)
    l.message_ms = now;
  return true;
}

bool FromPeer(Link& l, long long now) {
  if (l.in_n == kInMax) return true;   // the library has yet to take what is here
  ssize_t n = recv(l.peer, l.in + l.in_n, kInMax - l.in_n, 0);
  if (Again(n)) return true;
  if (n <= 0) return false;
  l.in_n += static_cast<size_t>(n);
  return Cut(l, now);
}

bool ToLibrary(Link& l) {
  ssize_t n = send(l.near, l.in, l.pass, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (Again(n)) return true;
  if (n <= 0) return false;
  Remove(l, 0, static_cast<size_t>(n));
  l.pass -= static_cast<size_t>(n);
  return true;
}

// --- from the library to the viewer

bool ToPeer(Link& l) {
  ssize_t n = send(l.peer, l.out + l.out_at, l.out_n - l.out_at, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (Again(n)) return true;
  if (n <= 0) return false;
  l.out_at += static_cast<size_t>(n);
  if (l.out_at == l.out_n) l.out_at = l.out_n = l.sending_ms = 0;
  return true;
}

// The library's version line was said to the viewer already: it must be the same.
bool SkipVersion(Link& l) {
  size_t n = std::min(l.version_left, l.out_n - l.out_at);
  const char* expected = kRfbServerVersion + (kRfbVersionSize - l.version_left);
  if (std::memcmp(l.out + l.out_at, expected, n) != 0) return false;
  l.out_at += n;
  l.version_left -= n;
  if (l.out_at == l.out_n) l.out_at = l.out_n = 0;
  return true;
}

bool FromLibrary(Link& l, long long now) {
  if (l.out_n == kOutMax && l.out_at > 0) {
    std::memmove(l.out, l.out + l.out_at, l.out_n - l.out_at);
    l.out_n -= l.out_at;
    l.out_at = 0;
  }
  if (l.out_n == kOutMax) return false;   // fallen behind
  ssize_t n = recv(l.near, l.out + l.out_n, kOutMax - l.out_n, 0);
  if (Again(n)) return true;
  if (n <= 0) {
    // The library has closed: what it said last (why, say) goes if it can.
    if (l.out_n > l.out_at) ToPeer(l);
    return false;
  }
  l.out_n += static_cast<size_t>(n);
  if (l.version_left > 0 && !SkipVersion(l)) return false;
  if (l.out_n > l.out_at && l.sending_ms == 0) l.sending_ms = now;
  return true;
}

// --- deadlines

// The earliest moment this viewer must be given up, or 0 for none.
long long Deadline(const Link& l) {
  long long at = 0;
  auto earliest = [&](long long t) {
    if (t != 0 && (at == 0 || t < at)) at = t;
  };
  if (l.rfb.stage != RfbStage::kNormal) earliest(l.opened_ms + kRelayHandshakeMs);
  if (l.message_ms) earliest(l.message_ms + kRelayMessageMs);
  if (l.sending_ms) earliest(l.sending_ms + kRelayMessageMs);
  return at;
}

// How long poll may wait (ms; -1: until something happens).
int Timeout(long long now) {
  long long at = accept_pause_until_ms > now ? accept_pause_until_ms : 0;
  for (const Link& l : links) {
    long long d = l.peer >= 0 ? Deadline(l) : 0;
    if (d != 0 && (at == 0 || d < at)) at = d;
  }
  if (at == 0) return -1;
  return at <= now ? 0 : static_cast<int>(std::min<long long>(at - now, 60000));
}

// --- the loop

struct Watch {
  pollfd fds[kPolls];
  int n;
  int link_at[kRelayViewersMax];   // where each viewer's pair of entries begins; -1: none
};

void Gather(Watch& w, long long now) {
  w.n = 0;
  w.fds[w.n++] = {wake_fd, POLLIN, 0};
  w.fds[w.n++] = {accept_pause_until_ms > now ? -1 : listen_fd, POLLIN, 0};
  for (int i = 0; i < kRelayViewersMax; ++i) {
    const Link& l = links[i];
    w.link_at[i] = -1;
    if (l.peer < 0) continue;
    w.link_at[i] = w.n;
    short peer = static_cast<short>((l.in_n < kInMax ? POLLIN : 0) | (l.out_n > l.out_at ? POLLOUT : 0));
    short near = static_cast<short>(POLLIN | (l.pass > 0 ? POLLOUT : 0));
    w.fds[w.n++] = {l.peer, peer, 0};
    w.fds[w.n++] = {l.near, near, 0};
  }
}

// Hands far to the library once the viewer's version has come.
bool HandOver(Link& l) {
  if (l.far < 0 || l.rfb.stage == RfbStage::kVersion) return true;
  if (!Queue(l.far)) return false;
  l.far = -1;
  return true;
}

bool Serve(Link& l, const pollfd& peer, const pollfd& near, long long now) {
  if ((peer.revents & POLLIN) && !FromPeer(l, now)) return false;
  if (!HandOver(l)) return false;
  if ((peer.revents & (POLLHUP | POLLERR)) && !(peer.revents & POLLIN)) return false;
  if ((near.revents & (POLLIN | POLLHUP | POLLERR)) && !FromLibrary(l, now)) return false;
  if (l.pass > 0 && !ToLibrary(l)) return false;
  if (l.out_n > l.out_at && !ToPeer(l)) return false;
  long long d = Deadline(l);
  return d == 0 || now < d;
}

void Run() {
  Watch w;
  while (relaying.load()) {
    long long now = NowMs();
    Gather(w, now);
    if (poll(w.fds, static_cast<nfds_t>(w.n), Timeout(now)) < 0 && errno != EINTR) break;
    now = NowMs();
    for (int i = 0; i < kRelayViewersMax; ++i)
      if (w.link_at[i] >= 0 && !Serve(links[i], w.fds[w.link_at[i]], w.fds[w.link_at[i] + 1], now))
        Drop(links[i]);
    if (w.fds[1].revents & POLLIN) Accept(now);
  }
  for (Link& l : links)
    if (l.peer >= 0) Drop(l);
}
}  // namespace

bool RelayStart(const RemoteListen& where, bool password) {
  if (!Listen(where)) return false;
  wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    int why = errno;
    close(listen_fd);
    listen_fd = -1;
    errno = why;
    return false;
  }
  asks_password = password;
  for (Link& l : links) l.peer = l.near = l.far = -1;
  accept_pause_until_ms = 0;
  told_out_of_descriptors = false;
  queued = 0;
  relaying = true;
  relay = std::thread(Run);
  return true;
}

void RelayStop() {
  if (!relay.joinable()) return;
  relaying = false;
  uint64_t one = 1;
  if (write(wake_fd, &one, sizeof one) < 0) {
    // A counter that cannot be written is full: the relay is awake anyway.
  }
  relay.join();
  close(listen_fd);
  close(wake_fd);
  listen_fd = wake_fd = -1;
}

int RelayTakeNew() {
  std::lock_guard<std::mutex> hold(queue_lock);
  if (queued == 0) return -1;
  int fd = queue[0];
  std::memmove(queue, queue + 1, static_cast<size_t>(--queued) * sizeof *queue);
  return fd;
}
