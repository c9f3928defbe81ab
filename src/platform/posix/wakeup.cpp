/*
 * Keeps a table of open input devices whose descriptors a poll can sleep on. LinuxWakeFds
 * refreshes the table from the folder and hands out the descriptors; after the poll,
 * LinuxWakeDrain takes those results, discards the bytes and drops devices that fail. The table
 * outlives each round, so a device is opened once and stays open until it fails or LinuxWakeClose
 * empties the table.
 */
#include "platform/posix/wakeup.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/linux.h"

namespace {
constexpr char kInputFolder[] = "/dev/input";
constexpr size_t kFolderBytes = 256;
constexpr char kEventPrefix[] = "event";
constexpr size_t kDeviceNameBytes = 32;
// A device plugged in later is watched from the next look at the folder.
constexpr int64_t kRescanNs = 1000000000;
constexpr int kDrainEvents = 64;
constexpr size_t kDirBytes = 4096;

enum class Source { kConnection, kInputDevices, kNothing, kUnknown };
struct Driver {
  const char* name;
  Source source;
};
constexpr Driver kDrivers[] = {
    {"x11", Source::kConnection},
    {"kmsdrm", Source::kInputDevices},
    {"evdev", Source::kInputDevices},   // the dummy display with the console's input
    {"dummy", Source::kNothing},
    {"offscreen", Source::kNothing},
};

struct Device {
  int fd;
  char name[kDeviceNameBytes];
};
char folder[kFolderBytes] = {};   // empty: kInputFolder
Device devices[kMaxWakeDevices];
int device_count;
// The lowest value lets the first Scan through whatever the clock reads.
int64_t next_scan = INT64_MIN;

const char* Folder() { return folder[0] ? folder : kInputFolder; }

Source CurrentSource() {
  if (!LinuxWindowOpen()) return Source::kNothing;
  const char* name = SDL_GetCurrentVideoDriver();
  if (name == nullptr) return Source::kUnknown;
  for (const Driver& d : kDrivers)
    if (std::strcmp(d.name, name) == 0) return d.source;
  return Source::kUnknown;
}

bool Watched(const char* name) {
  for (int i = 0; i < device_count; ++i)
    if (std::strcmp(devices[i].name, name) == 0) return true;
  return false;
}

void Watch(const char* name) {
  size_t len = std::strlen(name);
  if (device_count == kMaxWakeDevices || len >= kDeviceNameBytes || Watched(name)) return;
  // The longest folder (255), the slash, the longest name (31) and the terminator make 288 bytes,
  // so 289 hold any pair.
  char path[kFolderBytes + kDeviceNameBytes + 1];
  int n = std::snprintf(path, sizeof path, "%s/%s", Folder(), name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;   // not ours to read: SDL cannot read it either
  Device& d = devices[device_count++];
  d.fd = fd;
  std::memcpy(d.name, name, len + 1);
}

void Scan(int64_t now) {
  if (now < next_scan) return;
  // Set before the folder is opened, so a folder that cannot be opened is also retried only after
  // a second.
  next_scan = now + kRescanNs;
  // The folder's entries read into a buffer of our own: nothing is allocated
  // while the loop runs.
  int dir = open(Folder(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(dirent64) char entries[kDirBytes];
  ssize_t n;
  while ((n = getdents64(dir, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      if (e->d_reclen == 0) break;
      if (std::strncmp(e->d_name, kEventPrefix, sizeof kEventPrefix - 1) == 0) Watch(e->d_name);
      // Records vary in length; d_reclen leads to the next one.
      at += e->d_reclen;
    }
  }
  close(dir);
}

// The last entry fills the gap, so order is not kept and an index may name another device
// afterwards.
void Forget(int i) {
  close(devices[i].fd);
  devices[i] = devices[--device_count];
}

// Reads what the device holds; false when it is gone.
bool Drain(int fd) {
  input_event events[kDrainEvents];
  for (;;) {
    ssize_t n = read(fd, events, sizeof events);
    if (n > 0) continue;
    // An empty queue gives EAGAIN, which keeps the device; end of file (0) or another error such
    // as ENODEV gives false.
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}
}  // namespace

bool LinuxWakeNeedsPolling() {
  Source s = CurrentSource();
  // An x11 window with a descriptor can be slept on; without one, or under a driver not in
  // kDrivers, only polling is left.
  return s == Source::kUnknown || (s == Source::kConnection && LinuxWindowFd() < 0);
}

int LinuxWakeFds(pollfd* fds, int cap) {
  if (CurrentSource() != Source::kInputDevices) {
    LinuxWakeClose();
    return 0;
  }
  Scan(LinuxNow());
  int n = 0;
  for (int i = 0; i < device_count && n < cap; ++i) fds[n++] = {devices[i].fd, POLLIN, 0};
  return n;
}

bool LinuxWakeDrain(const pollfd* fds, int n) {
  bool input = false;
  for (int k = 0; k < n; ++k) {
    if (fds[k].revents == 0) continue;
    // Matched by descriptor, not position, because an earlier Forget in this loop may have moved
    // entries.
    for (int i = 0; i < device_count; ++i) {
      if (devices[i].fd != fds[k].fd) continue;
      input = true;
      if ((fds[k].revents & (POLLERR | POLLHUP | POLLNVAL)) || !Drain(devices[i].fd)) Forget(i);
      break;
    }
  }
  return input;
}

void LinuxWakeClose() {
  while (device_count > 0) Forget(device_count - 1);
  next_scan = INT64_MIN;
}

void LinuxWakeUseFolder(const char* path) {
  // Watched compares bare names, so an event0 still open from the old folder would keep the new
  // folder's event0 out.
  LinuxWakeClose();
  folder[0] = 0;   // none, or too long for a test's folder: the real one
  if (path == nullptr || std::strlen(path) >= sizeof folder) return;
  std::memcpy(folder, path, std::strlen(path) + 1);
}
