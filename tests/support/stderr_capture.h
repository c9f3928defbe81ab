// Standard error of this process, caught in a file while the object lives.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace testx {

class StderrCapture {
 public:
  StderrCapture() {
    static int serial;
    path_ = ScratchDir() + "/stderr." + std::to_string(serial++);
    // Text still buffered must reach the old target, not the file.
    std::fflush(stderr);
    // This duplicate keeps the old target open while descriptor 2 points at the file; the
    // destructor copies it back.
    saved_ = dup(STDERR_FILENO);
    int f = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    dup2(f, STDERR_FILENO);
    close(f);
  }
  ~StderrCapture() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    unlink(path_.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Opens the file afresh and reads from its start, so a later call returns the earlier lines
  // again.
  std::vector<std::string> Lines() const {
    std::ifstream f(path_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace testx
