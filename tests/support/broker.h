// A mosquitto broker of the test's own on a free loopback port, with its own
// configuration, and mosquitto_sub to read what reaches it.
#pragma once
#include <string>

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
