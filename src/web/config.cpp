// Reading the web view's settings and files; the checks on each request.
#include "web/config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kWhyMax = 320;
constexpr size_t kHostHeaderMax = 80;   // "[v6 address]:65535" with room
constexpr char kLocalhost[] = "localhost";

// The formatted reasons share this one buffer, so a returned pointer shows the latest text: copy
// it before another call here if the old reason is still wanted.
char why[kWhyMax];

bool Given(const char* path) { return path != nullptr && *path != '\0'; }

constexpr char kNotPrivate[] = "is readable by group or others (chmod 600 it)";

// Opens a settings file without blocking on a FIFO, and without following a
// link unless `links` (a certificate and its key may be links, as certbot
// makes them; the password file may not); -1 with the reason in `why`.
int OpenSetting(const char* path, const char* what, bool links = false) {
  // With O_NONBLOCK a FIFO opens at once and the callers' fstat can then refuse it. O_NOFOLLOW
  // concerns the last part of the path; links among its directories are still followed.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links ? 0 : O_NOFOLLOW));
  if (fd < 0)
    std::snprintf(why, sizeof why, "%s %s cannot be opened (%s)", what, path, std::strerror(errno));
  return fd;
}

// Up to `cap` bytes of an open file; -1 when it cannot be read.
ssize_t ReadUpTo(int fd, char* buf, size_t cap) {
  // One read may give fewer bytes than asked, so reading goes on until the buffer is full or the
  // file ends; a result below `cap` means the end was reached.
  size_t n = 0;
  while (n < cap) {
    ssize_t got = read(fd, buf + n, cap - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    n += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(n);
}

// A PEM file: a plain file of at most kWebPemMax bytes, read whole; a
// private one (the key) readable by nobody but its owner, by the password
// file's rule.
bool ReadPem(const char* path, const char* what, bool private_file, char (&out)[kWebPemMax + 1]) {
  int fd = OpenSetting(path, what, true);
  if (fd < 0) return false;
  struct stat st;
  // The checks ask the open descriptor, not the path, so they hold for the very file that is read
  // even if the path is replaced meanwhile.
  bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool open_to_others = plain && private_file && (st.st_mode & (S_IRGRP | S_IROTH));
  // Asking for one byte beyond the limit tells a file of exactly kWebPemMax bytes, which passes,
  // from a longer one. `out` has room for that byte; in an accepted file the NUL takes its place
  // at the latest.
  ssize_t n = plain && !open_to_others ? ReadUpTo(fd, out, kWebPemMax + 1) : -1;
  close(fd);
  if (!plain)
    std::snprintf(why, sizeof why, "%s %s is not a plain file", what, path);
  else if (open_to_others)
    std::snprintf(why, sizeof why, "%s %s %s", what, path, kNotPrivate);
  else if (n <= 0 || static_cast<size_t>(n) > kWebPemMax)
    std::snprintf(why, sizeof why, "%s %s is empty, unreadable or over %zu bytes", what, path,
                  kWebPemMax);
  else
    out[n] = '\0';
  return plain && !open_to_others && n > 0 && static_cast<size_t>(n) <= kWebPemMax;
}

// The datum borrows the text and must not outlive it. The cast is there because the GnuTLS field
// is not const.
gnutls_datum_t Datum(const char* pem) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(pem)), static_cast<unsigned>(std::strlen(pem))};
}

bool IsCertificate(const char* pem) {
  gnutls_x509_crt_t crt;
  if (gnutls_x509_crt_init(&crt) < 0) return false;
  gnutls_datum_t d = Datum(pem);
  bool is = gnutls_x509_crt_import(crt, &d, GNUTLS_X509_FMT_PEM) >= 0;
  gnutls_x509_crt_deinit(crt);
  return is;
}

bool IsKey(const char* pem) {
  gnutls_x509_privkey_t key;
  if (gnutls_x509_privkey_init(&key) < 0) return false;
  gnutls_datum_t d = Datum(pem);
  // No password is passed, so an encrypted key fails to import; hence the message's words about a
  // passphrase.
  bool is = gnutls_x509_privkey_import2(key, &d, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN) >= 0;
  gnutls_x509_privkey_deinit(key);
  return is;
}

// GnuTLS's own verdict on the pair: 0, or its error.
int PairError(const char* cert, const char* key) {
  gnutls_certificate_credentials_t cred;
  if (gnutls_certificate_allocate_credentials(&cred) < 0) return GNUTLS_E_MEMORY_ERROR;
  gnutls_datum_t c = Datum(cert), k = Datum(key);
  int e = gnutls_certificate_set_x509_key_mem2(cred, &c, &k, GNUTLS_X509_FMT_PEM, nullptr, 0);
  gnutls_certificate_free_credentials(cred);
  // Zero or more counts as success and is folded to 0, so the caller can test for any error with e
  // != 0.
  return e < 0 ? e : 0;
}

// Whether the certificate and the key are what they say and belong together;
// the one that is not is named in `why`.
bool CheckPair(const WebFiles& files, const WebSettings& s) {
  // Each text is tried alone first, so that the reason can name the faulty file; the pair is tried
  // once both have parsed.
  if (!IsCertificate(s.cert)) {
    std::snprintf(why, sizeof why, "certificate %s holds no PEM certificate", files.cert);
    return false;
  }
  if (!IsKey(s.key)) {
    std::snprintf(why, sizeof why, "key %s holds no PEM private key (one without a passphrase)", files.key);
    return false;
  }
  int e = PairError(s.cert, s.key);
  if (e == GNUTLS_E_CERTIFICATE_KEY_MISMATCH)
    std::snprintf(why, sizeof why, "key %s is not the key of certificate %s", files.key, files.cert);
  else if (e != 0)
    std::snprintf(why, sizeof why, "certificate %s and key %s cannot be used (%s)", files.cert, files.key,
                  gnutls_strerror(e));
  return e == 0;
}

// The port part after a host: nothing, or ':' and digits.
bool PortOrNothing(const char* s) {
  if (*s == '\0') return true;
  // Only the form counts: ":8080" passes, ":" and ":80a" do not.
  if (*s != ':' || s[1] == '\0') return false;
  for (++s; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}
}  // namespace

// Returns nullptr on success, else the reason, with `out` left empty.
const char* WebReadPassword(const char* path, char (&out)[kWebPasswordMax + 1]) {
  out[0] = '\0';
  int fd = OpenSetting(path, "password file");
  if (fd < 0) return why;
  struct stat st;
  const char* fault = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    fault = "is not a plain file";
  else if (st.st_mode & (S_IRGRP | S_IROTH))
    fault = kNotPrivate;
  char buf[kWebPasswordMax + 2];   // the first line and one more byte tell its length
  ssize_t got = fault ? 0 : ReadUpTo(fd, buf, sizeof buf);
  close(fd);
  if (!fault && got < 0) fault = "cannot be read";
  // The first line ends at a newline, a NUL or the end of the data. After a fault the loop does
  // not run and n stays 0.
  size_t n = 0;
  while (!fault && n < static_cast<size_t>(got) && buf[n] != '\n' && buf[n] != '\0') ++n;
  // A file with CR LF line ends gives the same password as one with LF. The CR goes before the
  // length is tested, so it does not count towards kWebPasswordMax.
  if (n > 0 && buf[n - 1] == '\r') --n;
  if (!fault && n == 0) fault = "has no password on its first line";
  if (!fault && n > kWebPasswordMax) fault = "has a first line too long for a password";
  if (!fault) {
    std::memcpy(out, buf, n);
    out[n] = '\0';
  }
  // This runs on success and fault alike; a plain memset could be dropped by the compiler, since
  // `buf` is not read again.
  explicit_bzero(buf, sizeof buf);
  if (!fault) return nullptr;
  std::snprintf(why, sizeof why, "password file %s %s", path, fault);
  return why;
}

// Returns nullptr when the settings can be used, else the reason. Use `out` only after nullptr:
// `password` may already be true when the certificate or key then fails.
const char* WebConfigure(const char* listen, const WebFiles& files, WebSettings* out) {
  out->password = out->tls = false;
  if (!ParseListenAddress(listen, &out->where)) {
    std::snprintf(why, sizeof why, "M74CLCD_WEB=%s is not [ADDRESS:]PORT", listen);
    return why;
  }
  bool any = Given(files.password) || Given(files.cert) || Given(files.key);
  bool all = Given(files.password) && Given(files.cert) && Given(files.key);
  if (!out->where.loopback && !all) {
    std::snprintf(why, sizeof why,
                  "M74CLCD_WEB=%s is not loopback: it needs M74CLCD_WEB_PASSWORD_FILE, "
                  "M74CLCD_WEB_CERT and M74CLCD_WEB_KEY", listen);
    return why;
  }
  // Other addresses have already needed all three files, so this catches a loopback one with half
  // a pair.
  if (Given(files.cert) != Given(files.key))
    return "M74CLCD_WEB_CERT and M74CLCD_WEB_KEY go together";
  if (!any) return nullptr;
  if (Given(files.password)) {
    if (const char* fault = WebReadPassword(files.password, out->secret)) return fault;
    out->password = true;
  }
  if (Given(files.cert)) {
    // The order matters: CheckPair needs both texts read and terminated, and stopping at the first
    // failure keeps its reason in `why`.
    if (!ReadPem(files.cert, "certificate", false, out->cert) || !ReadPem(files.key, "key", true, out->key) ||
        !CheckPair(files, *out))
      return why;
    out->tls = true;
  }
  return nullptr;
}

bool WebHostIsLoopback(const char* host) {
  // This bound lets both copies below fit `name`: at most 79 characters and the NUL.
  if (host == nullptr || std::strlen(host) >= kHostHeaderMax) return false;
  char name[kHostHeaderMax];
  const char* rest;
  if (host[0] == '[') {
    const char* close = std::strchr(host, ']');
    if (close == nullptr) return false;
    // For "[::1]:8080" the bracket closes at index 4, so n is 3, the name is "::1" and ":8080" is
    // left for the port check.
    size_t n = static_cast<size_t>(close - host - 1);
    std::memcpy(name, host + 1, n);
    name[n] = '\0';
    in6_addr a;
    return PortOrNothing(close + 1) && inet_pton(AF_INET6, name, &a) == 1 &&
           IN6_IS_ADDR_LOOPBACK(&a);
  }
  // An IPv6 address without brackets is refused: "::1" splits into an empty name and the rest
  // "::1", which is no port.
  const char* colon = std::strchr(host, ':');
  size_t n = colon ? static_cast<size_t>(colon - host) : std::strlen(host);
  rest = host + n;
  std::memcpy(name, host, n);
  name[n] = '\0';
  if (!PortOrNothing(rest)) return false;
  if (strcasecmp(name, kLocalhost) == 0) return true;
  in_addr a;
  return inet_pton(AF_INET, name, &a) == 1 && (ntohl(a.s_addr) >> 24) == IN_LOOPBACKNET;
}

bool WebPasswordMatches(const char* given, const char* wanted) {
  size_t n = std::strlen(wanted), m = given ? strnlen(given, kWebPasswordMax + 1) : 0;
  unsigned char differ = n != m;
  // Differences are gathered without an early exit, so the loop's length does not tell where the
  // first one lies. A shorter `given` is filled up with zeros; the length test above has already
  // marked it as different.
  for (size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(wanted[i] ^ (i < m ? given[i] : 0));
  return given != nullptr && differ == 0;
}
