// Console with POSIX calls, for every backend.
#include "platform/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Loops because write may take only part of the bytes: an interrupted call is repeated for the
// same range, while another error or a zero result drops the rest.
static void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void ConsoleOut(const char* bytes, size_t n) { WriteAll(STDOUT_FILENO, bytes, n); }

void ConsoleErr(const char* line) {
  WriteAll(STDERR_FILENO, line, std::strlen(line));
  WriteAll(STDERR_FILENO, "\n", 1);
}
