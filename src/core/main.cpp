#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/app.h"

namespace {
constexpr int kStandardDescriptors = 3;   // input, output, error

// Started with standard input, output or error closed (as some service
// managers and careless parents do), the first file opened would take that
// number: the X connection as descriptor 2 would then receive every message.
// Each closed one is held by /dev/null before anything else is opened.
void HoldStandardDescriptors() {
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);
    if (null < 0) return;
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// A message that cannot be written (standard error a pipe nobody reads) is
// dropped, and a write past the file-size limit fails with EFBIG and is
// reported by its caller: neither signal may end the program.
void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  IgnoreWriteSignals();
  return AppMain(argc, argv);
}
