#include <csignal>

#include "core/app.h"

int main(int argc, char** argv) {
  // A message that cannot be written (standard error a pipe nobody reads) is
  // dropped; it must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return AppMain(argc, argv);
}
