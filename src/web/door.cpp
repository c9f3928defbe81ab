// The web view's door (see door.h). One lock guards the list of connections
// and the slowed addresses; the warden thread sleeps until the earliest
// deadline, or until a connection comes or is answered.
#include "web/door.h"

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdint>
#include <cstring>

namespace {
constexpr int kPlaces = static_cast<int>(kDoorLibraryConnectionsMax);
constexpr int kSlowedMax = kDoorConnectionsMax;
constexpr size_t kAddressBytes = 16;

// A peer's address, without its port.
struct Address {
  int family;   // 0: none
  uint8_t bytes[kAddressBytes];
};

struct Place {
  bool used;
  bool closing;          // shut down by the door; libmicrohttpd has yet to say it is gone
  int fd;
  Address from;
  long long waiting_ms;  // since when its next headers are awaited; 0: being answered
};

struct Slowed {
  Address from;
  long long until_ms;    // its next answer waits until then
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed;   // for the warden and the waiting answers; on the monotonic clock
Place places[kPlaces];
Slowed slowed[kSlowedMax];
bool running;
pthread_t warden;

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

timespec At(long long ms) {
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
}

Address AddressOf(const sockaddr* a) {
  Address out{};
  if (a != nullptr && a->sa_family == AF_INET) {
    out.family = AF_INET;
    std::memcpy(out.bytes, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, 4);
  } else if (a != nullptr && a->sa_family == AF_INET6) {
    out.family = AF_INET6;
    std::memcpy(out.bytes, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, kAddressBytes);
  }
  return out;
}

bool Same(const Address& a, const Address& b) {
  return a.family == b.family && std::memcmp(a.bytes, b.bytes, kAddressBytes) == 0;
}

Address AddressOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return AddressOf(i ? i->client_addr : nullptr);
}

Place* PlaceOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return i ? static_cast<Place*>(i->socket_context) : nullptr;
}

// The socket is shut down, not closed: libmicrohttpd's thread sees the end,
// and the descriptor stays the connection's until libmicrohttpd closes it.
void Close(Place* p) {
  shutdown(p->fd, SHUT_RDWR);
  p->closing = true;
}

// --- the limits

struct Count {
  int all;    // every connection
  int here;   // those of one address waiting for their headers
};

Count Held(const Address& from) {
  Count n{0, 0};
  for (const Place& p : places) {
    if (!p.used || p.closing) continue;
    ++n.all;
    n.here += p.waiting_ms != 0 && Same(p.from, from);
  }
  return n;
}

// The connection that has waited longest for its headers, at least the grace,
// among those of `from` (or all, when `from` is null); null when none has.
Place* LongestWaiting(const Address* from, long long now) {
  Place* best = nullptr;
  for (Place& p : places) {
    if (!p.used || p.closing || p.waiting_ms == 0 || now - p.waiting_ms < kDoorGraceMs) continue;
    if (from && !Same(p.from, *from)) continue;
    if (best == nullptr || p.waiting_ms < best->waiting_ms) best = &p;
  }
  return best;
}

// Makes room for a newcomer from `from`; false when there is none to make.
bool MakeRoom(const Address& from, long long now) {
  Count n = Held(from);
  if (n.here >= kDoorPerAddressMax) {
    Place* p = LongestWaiting(&from, now);
    if (p == nullptr) return false;
    Close(p);
    --n.all;
  }
  if (n.all >= kDoorConnectionsMax) {
    Place* p = LongestWaiting(nullptr, now);
    if (p == nullptr) return false;
    Close(p);
  }
  return true;
}

Place* FreePlace() {
  for (Place& p : places)
    if (!p.used) return &p;
  return nullptr;
}

void Arrive(MHD_Connection* c, void** socket_context) {
  const MHD_ConnectionInfo* i = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (i == nullptr) return;
  long long now = NowMs();
  Address from = AddressOf(c);
  Place* p = FreePlace();
  if (p == nullptr) {   // never: libmicrohttpd holds no more than there are places
    shutdown(i->connect_fd, SHUT_RDWR);
    return;
  }
  *p = {true, false, i->connect_fd, from, now};
  *socket_context = p;
  if (!MakeRoom(from, now)) Close(p);
  pthread_cond_broadcast(&changed);
}

// --- the deadlines

// Closes those past their deadline; the earliest deadline still to come, or 0.
long long Sweep(long long now) {
  long long next = 0;
  for (Place& p : places) {
    if (!p.used || p.closing || p.waiting_ms == 0) continue;
    long long due = p.waiting_ms + kDoorHeadersMs;
    if (due <= now)
      Close(&p);
    else if (next == 0 || due < next)
      next = due;
  }
  return next;
}

void* Watch(void*) {
  pthread_mutex_lock(&lock);
  while (running) {
    long long next = Sweep(NowMs());
    if (next == 0) {
      pthread_cond_wait(&changed, &lock);
    } else {
      timespec at = At(next);
      pthread_cond_timedwait(&changed, &lock, &at);
    }
  }
  pthread_mutex_unlock(&lock);
  return nullptr;
}

// --- slowed addresses

Slowed* SlowedEntry(const Address& from, long long now) {
  Slowed* spare = &slowed[0];
  for (Slowed& s : slowed) {
    if (s.until_ms > now && Same(s.from, from)) return &s;
    if (s.until_ms < spare->until_ms) spare = &s;
  }
  *spare = {from, 0};
  return spare;
}

long long SlowedUntil(const Address& from, long long now) {
  for (const Slowed& s : slowed)
    if (s.until_ms > now && Same(s.from, from)) return s.until_ms;
  return 0;
}
}  // namespace

bool DoorStart() {
  pthread_condattr_t monotonic;
  pthread_condattr_init(&monotonic);
  pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
  pthread_cond_init(&changed, &monotonic);
  pthread_condattr_destroy(&monotonic);
  for (Place& p : places) p = {};
  for (Slowed& s : slowed) s = {};
  running = true;
  if (pthread_create(&warden, nullptr, Watch, nullptr) == 0) return true;
  running = false;
  pthread_cond_destroy(&changed);
  return false;
}

void DoorStop() {
  pthread_mutex_lock(&lock);
  running = false;
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
  pthread_join(warden, nullptr);
}

void DoorForget() { pthread_cond_destroy(&changed); }

void DoorNotice(void*, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode what) {
  pthread_mutex_lock(&lock);
  if (what == MHD_CONNECTION_NOTIFY_STARTED) {
    Arrive(c, socket_context);
  } else if (*socket_context != nullptr) {
    static_cast<Place*>(*socket_context)->used = false;
    *socket_context = nullptr;
  }
  pthread_mutex_unlock(&lock);
}

void DoorAnswered(void*, MHD_Connection* c, void**, MHD_RequestTerminationCode) {
  pthread_mutex_lock(&lock);
  if (Place* p = PlaceOf(c)) p->waiting_ms = NowMs();
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
}

void DoorHeadersIn(MHD_Connection* c) {
  pthread_mutex_lock(&lock);
  if (Place* p = PlaceOf(c)) p->waiting_ms = 0;
  pthread_mutex_unlock(&lock);
}

// Each wrong password puts the address's next answer a pause further off, so
// that however many connections it uses, its guesses come one a pause.
void DoorWrongPassword(MHD_Connection* c) {
  Address from = AddressOf(c);
  pthread_mutex_lock(&lock);
  long long now = NowMs();
  Slowed* s = SlowedEntry(from, now);
  s->until_ms = (s->until_ms > now ? s->until_ms : now) + kDoorWrongPasswordMs;
  pthread_mutex_unlock(&lock);
}

void DoorWaitTurn(MHD_Connection* c) {
  Address from = AddressOf(c);
  pthread_mutex_lock(&lock);
  for (long long until = SlowedUntil(from, NowMs()); running && until > NowMs();
       until = SlowedUntil(from, NowMs())) {
    timespec at = At(until);
    pthread_cond_timedwait(&changed, &lock, &at);
  }
  pthread_mutex_unlock(&lock);
}
