/*
 * Gives tests something to talk to on loopback: a real mosquitto process with mosquitto_sub as its
 * reader, or a thread that answers raw TCP connections with prepared bytes. StartBroker writes a
 * configuration, spawns the broker and polls Listening until it accepts. The raw peer's thread
 * works on the caller's RawPeer itself, so that object must stay in place until StopRawPeer has
 * joined the thread.
 */
#include "support/broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {
constexpr char kMosquitto[] = "/usr/sbin/mosquitto";
constexpr char kSub[] = "/usr/bin/mosquitto_sub";
constexpr int kPeerPollMs = 100;    // how soon the peer's thread sees the stop
constexpr int kPeerReadMs = 200;    // how long it lets the client speak first
constexpr size_t kPeerReadBytes = 512;

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed again, so the port is not reserved; 0 means failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t n = sizeof a;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// The probe is a real connection: asked of a raw peer's port, it counts in `taken` and uses up an
// answer.
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

Broker StartBroker(const std::string& dir, int port, const std::string& settings) {
  Broker b;
  b.dir = dir;
  b.port = port ? port : FreePort();
  if (access(kMosquitto, X_OK) != 0 || b.port == 0) return b;
  // Run as the test's own user: as root, mosquitto would change to its own.
  const passwd* pw = getpwuid(geteuid());
  std::string conf = dir + "/mosquitto.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // mosquitto reads it. `settings` must end with a newline, or "persistence false" joins its last
  // line.
  std::ofstream(conf) << "listener " << b.port << " 127.0.0.1\n"
                      << (settings.empty() ? "allow_anonymous true\n" : settings) << "persistence false\n"
                      << "user " << (pw ? pw->pw_name : "root") << "\n";
  b.child = Spawn({kMosquitto, "-c", conf}, {}, dir, dir + "/mosquitto.log");
  // On a timeout StopBroker resets the pid to -1, which is how the caller learns of the failure.
  if (!WaitFor([&] { return Listening(b.port); }, 10000)) StopBroker(b);
  return b;
}

void StopBroker(Broker& b) {
  if (b.child.pid > 0) kill(b.child.pid, SIGCONT);   // a paused one hears SIGTERM too
  Stop(b.child, SIGTERM, 3000);
  b.child.pid = -1;
}

std::string Retained(int port, const std::string& topic, const std::string& options) {
  // One message (-C 1) or three seconds (-W 3) ends mosquitto_sub; the 10 s of Capture are only
  // the outer limit.
  return Capture(std::string(kSub) + " -h 127.0.0.1 -p " + std::to_string(port) + " -C 1 -W 3 " + options +
                     " -t '" + topic + "' 2>/dev/null",
                 10);
}

Child Subscribe(int port, const std::string& topic, const std::string& log) {
  Child c = Spawn({kSub, "-d", "-v", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", topic}, {}, "",
                  log);
  // The -d output names the SUBACK, so a message published after this is not missed. After 5 s
  // without it the child is returned all the same.
  WaitFor([&] { return ReadFile(log).find("SUBACK") != std::string::npos; }, 5000);
  return c;
}

namespace {
// One connection: what the client says first is read and dropped, then the
// answer goes out and the connection closes.
void Answer(int conn, const std::string& answer) {
  char buf[kPeerReadBytes];
  pollfd in{conn, POLLIN, 0};
  // Closing a TCP socket with unread bytes can reset the connection and lose the answer, so the
  // client's bytes are read first.
  if (!answer.empty() && poll(&in, 1, kPeerReadMs) == 1) (void)!read(conn, buf, sizeof buf);
  if (!answer.empty()) (void)!write(conn, answer.data(), answer.size());
  close(conn);
}
}  // namespace

bool StartRawPeer(RawPeer& p, int port, const std::vector<std::string>& answers) {
  p.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  sockaddr_in a = Loopback(port);
  // An empty list is refused because answers.size() - 1 would wrap around in the thread.
  // SO_REUSEADDR must come before bind to help with a port whose old connections still linger.
  if (p.fd < 0 || answers.empty() || setsockopt(p.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(p.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(p.fd, 8) != 0) {
    if (p.fd >= 0) close(p.fd);
    p.fd = -1;
    return false;
  }
  p.port = port;
  p.thread = std::thread([&p, answers] {
    while (!p.stop) {
      pollfd l{p.fd, POLLIN, 0};
      if (poll(&l, 1, kPeerPollMs) != 1) continue;
      int conn = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      // With two answers, connections 0, 1, 2 get answers 0, 1, 1.
      size_t i = std::min(static_cast<size_t>(p.taken++), answers.size() - 1);
      Answer(conn, answers[i]);
    }
  });
  return true;
}

void StopRawPeer(RawPeer& p) {
  p.stop = true;
  // Join before closing: the thread still polls p.fd, whose number could be reused once closed.
  if (p.thread.joinable()) p.thread.join();
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}
