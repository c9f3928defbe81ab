// Reading the password file.
#include "remote/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The file is read only this far: the first line is all that counts.
constexpr size_t kPasswordReadMax = kRemotePasswordMax + 2;
}  // namespace

const char* RemoteReadPassword(const char* path, char (&out)[kRemotePasswordMax + 1]) {
  static char why[160];
  out[0] = '\0';
  // Non-blocking, so that a FIFO named here cannot hold the start-up; a
  // symbolic link is not followed: the file itself must be the plain file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) return "is a symbolic link, not a regular file";
  if (fd < 0) {
    std::snprintf(why, sizeof why, "cannot be opened (%s)", std::strerror(errno));
    return why;
  }
  struct stat st;
  const char* fault = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    fault = "is not a regular file";
  else if (st.st_mode & (S_IRGRP | S_IROTH))
    fault = "is readable by group or others (chmod 600 it)";
  char buf[kPasswordReadMax];
  ssize_t got = fault ? 0 : read(fd, buf, sizeof buf);
  close(fd);
  if (fault) return fault;
  if (got < 0) {
    std::snprintf(why, sizeof why, "cannot be read (%s)", std::strerror(errno));
    return why;
  }
  size_t n = 0;
  while (n < static_cast<size_t>(got) && buf[n] != '\n' && buf[n] != '\0') ++n;
  if (n > 0 && buf[n - 1] == '\r') --n;
  explicit_bzero(buf + n, sizeof buf - n);
  if (n == 0) return "has no password on its first line";
  if (n > kRemotePasswordMax) {
    explicit_bzero(buf, sizeof buf);
    std::snprintf(why, sizeof why, "has a first line longer than %zu characters", kRemotePasswordMax);
    return why;
  }
  std::memcpy(out, buf, n);
  out[n] = '\0';
  explicit_bzero(buf, sizeof buf);
  return nullptr;
}
