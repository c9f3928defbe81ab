// The web view's settings: where it listens, the password it asks for and the
// certificate it shows, and the checks each request passes.
#pragma once
#include <cstddef>

#include "platform/common/listen.h"

constexpr size_t kWebPasswordMax = 128;
constexpr size_t kWebPemMax = 64 * 1024;   // a certificate chain or a key, PEM

struct WebSettings {
  ListenAddress where;
  bool password;   // HTTP Basic asked for
  bool tls;        // HTTPS
  char secret[kWebPasswordMax + 1];
  char cert[kWebPemMax + 1];   // PEM text, NUL-terminated
  char key[kWebPemMax + 1];
};

// The file names of the settings; null or empty: not given.
struct WebFiles {
  const char* password;
  const char* cert;
  const char* key;
};

// Parses `listen` ([ADDRESS:]PORT) and reads the files into `out`. Any other
// address than loopback needs all three files; given, they are used on every
// address. Returns nullptr, or why the settings cannot be used (a sentence
// naming the setting, never the password).
const char* WebConfigure(const char* listen, const WebFiles& files, WebSettings* out);

// The first line of the password file at `path`, without its line end, into
// `out`. The file must be a plain file (not a link to one) that neither group
// nor others may read. Returns nullptr, or why not.
const char* WebReadPassword(const char* path, char (&out)[kWebPasswordMax + 1]);

// Whether a Host header names a loopback address ("localhost", 127.x.x.x or
// [::1], with or without a port): a page served on loopback under another
// name was reached through somebody's DNS.
bool WebHostIsLoopback(const char* host);

// Compares a password given with the one wanted in a time that does not tell
// how much of it was right.
bool WebPasswordMatches(const char* given, const char* wanted);
