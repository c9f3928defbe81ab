// Files with POSIX calls, for every backend.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

namespace {
constexpr int kTempOpenTries = 3;

// Opens the temporary file under its fixed name and locks it: a save of
// another program in the same folder holds it while it writes (this save then
// gives up), and a name that such a save renamed away meanwhile is opened
// again. The descriptor, or -1.
int OpenTemp(const char* temp) {
  for (int tries = 0; tries < kTempOpenTries; ++tries) {
    // Who may read the saves is the umask's to say (the service narrows it).
    int fd = open(temp, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat held, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return -1;
    }
    bool renamed = stat(temp, &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev;
    if (!renamed && ftruncate(fd, 0) == 0) return fd;
    close(fd);
    if (!renamed) return -1;
  }
  return -1;
}
}  // namespace

// The temporary name is fixed: a save cut short (the program killed) leaves
// at most this one file behind, and the next save takes it over.
bool FileCreate(FileWriter& w, const char* name, const char* temp) {
  w.fd = -1;
  w.failed = false;
  w.held = 0;   // the buffer itself needs no clearing
  int len = std::snprintf(w.name, sizeof w.name, "%s", name);
  int tlen = std::snprintf(w.temp, sizeof w.temp, "%s", temp);
  if (len < 0 || tlen < 0 || static_cast<size_t>(len) >= sizeof w.name ||
      static_cast<size_t>(tlen) >= sizeof w.temp)
    return false;
  w.fd = OpenTemp(w.temp);
  if (w.fd < 0) return false;
  return true;
}

bool FileCreate(FileWriter& w, const char* name) {
  char temp[sizeof w.temp];
  int tlen = std::snprintf(temp, sizeof temp, "%s%s", name, kFileTempSuffix);
  if (tlen < 0 || static_cast<size_t>(tlen) >= sizeof temp) return false;
  return FileCreate(w, name, temp);
}

namespace {
void WriteOut(FileWriter& w, const uint8_t* p, size_t bytes) {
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

void Flush(FileWriter& w) {
  WriteOut(w, w.buf, w.held);
  w.held = 0;
}
}  // namespace

void FileWrite(FileWriter& w, const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (!w.failed && bytes > 0) {
    size_t room = sizeof w.buf - w.held;
    size_t n = bytes < room ? bytes : room;
    std::memcpy(w.buf + w.held, p, n);
    w.held += n;
    p += n;
    bytes -= n;
    if (w.held == sizeof w.buf) Flush(w);
  }
}

namespace {
// The rename is only on the disk once its folder is: without this a power
// cut soon after a save can bring back the file from before it.
void SyncFolderOf(const char* name) {
  char folder[sizeof FileWriter::name] = ".";
  if (const char* slash = std::strrchr(name, '/')) {
    size_t n = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (n >= sizeof folder) return;
    std::memcpy(folder, name, n);
    folder[n] = '\0';
  }
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

bool FileCommit(FileWriter& w) {
  if (w.fd < 0) return false;
  Flush(w);
  // Renamed while still locked: a save waiting for the lock must find the
  // name gone, not truncate the finished file.
  bool ok = !w.failed && fsync(w.fd) == 0 && rename(w.temp, w.name) == 0;
  if (!ok) unlink(w.temp);
  close(w.fd);
  w.fd = -1;
  if (ok) SyncFolderOf(w.name);
  return ok;
}
