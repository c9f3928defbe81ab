// A mosquitto broker of the test's own on a free loopback port, with its own
// configuration, and mosquitto_sub to read what reaches it.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

struct Broker {
  Child child;
  int port = 0;
  std::string dir;   // its configuration and log
};

// A loopback port that nothing listens on now.
int FreePort();

// Starts a broker in `dir` on `port` (0: a free one) and waits until it
// accepts connections; child.pid is -1 when mosquitto is not installed or did
// not come up. `settings`: configuration lines for the listener in place of
// anonymous access (TLS files, a password file).
Broker StartBroker(const std::string& dir, int port = 0, const std::string& settings = "");
void StopBroker(Broker& b);   // by its pid

// True when something accepts connections on the loopback port.
bool Listening(int port);

// The retained message of `topic`, or "" when none comes within a few seconds.
// `options`: more mosquitto_sub options (TLS, user and password).
std::string Retained(int port, const std::string& topic, const std::string& options = "");

// mosquitto_sub -v on `topic`, its lines into `log`, started once it holds
// its subscription.
Child Subscribe(int port, const std::string& topic, const std::string& log);

// A server that is not a broker: on a loopback port, it takes each connection,
// reads what comes for a moment, writes answers[i] to the i-th (the last one
// to all after it; an empty answer closes at once) and closes. It counts the
// connections it took.
struct RawPeer {
  int fd = -1;
  int port = 0;
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  std::thread thread;
};
// False when the port cannot be had.
bool StartRawPeer(RawPeer& p, int port, const std::vector<std::string>& answers);
void StopRawPeer(RawPeer& p);   // the port is free again afterwards
