// Files with POSIX calls, for every backend.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

long FileRead(const char* name, uint8_t* buf, size_t cap) {
  // Non-blocking, so that a FIFO or a device under the name cannot hang the start.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {   // a directory reads as nothing
    close(fd);
    return -1;
  }
  size_t got = 0;
  while (got < cap) {
    ssize_t n = read(fd, buf + got, cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<long>(got);
}

bool FileCreate(FileWriter& w, const char* name) {
  w = FileWriter{};
  int len = std::snprintf(w.name, sizeof w.name, "%s", name);
  int tlen = std::snprintf(w.temp, sizeof w.temp, "%s.XXXXXX", name);
  if (len < 0 || tlen < 0 || static_cast<size_t>(tlen) >= sizeof w.temp) return false;
  w.fd = mkstemp(w.temp);
  if (w.fd < 0) return false;
  fchmod(w.fd, 0644);
  return true;
}

void FileWrite(FileWriter& w, const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (!w.failed && bytes > 0) {
    ssize_t n = write(w.fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.failed = true;
      break;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
}

bool FileCommit(FileWriter& w) {
  if (w.fd < 0) return false;
  bool ok = !w.failed && fsync(w.fd) == 0;
  ok = close(w.fd) == 0 && ok;
  w.fd = -1;
  if (ok) ok = rename(w.temp, w.name) == 0;
  if (!ok) unlink(w.temp);
  return ok;
}
