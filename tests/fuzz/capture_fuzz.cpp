// The capture file reader: an input is a capture file (after its first byte:
// even, the input follows a good magic; odd, the input is the whole file).
// It is written into the working folder and read through the reader's own
// functions, record by record, to its end. Besides the sanitizers it checks
// that every record read holds 1..kCaptureMaxRecord bytes in one of the two
// directions, that time never runs back from the header's base time, and that
// a reader at its end stays there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture_format.h"
#include "fuzz_count.h"
#include "fuzz_workdir.h"

namespace {
constexpr char kFile[] = "fuzz.cap";
constexpr size_t kWhyBytes = 256;

CaptureRecord record;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "capture fuzz: %s\n", what);
  std::abort();
}

void WriteFile(const uint8_t* data, size_t size) {
  int fd = open(kFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0, "the input file cannot be made");
  bool magic = size > 0 && data[0] % 2 == 0;
  bool ok = !magic || write(fd, kCaptureMagic, sizeof kCaptureMagic) == sizeof kCaptureMagic;
  if (size > 1) ok = ok && write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1);
  close(fd);
  Check(ok, "the input file cannot be written");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzx::EnterWorkDir(*argc, *argv);
  fuzzx::CountAs("capture", "files read");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(data, size);
  fuzzx::CountOne();
  CaptureReader reader;
  char why[kWhyBytes];
  if (!CaptureOpen(&reader, kFile, why, sizeof why)) {
    Check(std::memchr(why, 0, sizeof why) != nullptr && why[0] != 0, "no reason given");
    return 0;
  }
  int64_t last = reader.base_us;
  long records = 0;
  while (CaptureNext(&reader, &record)) {
    bool direction = record.direction == kCaptureReceived || record.direction == kCaptureSent;
    Check(direction, "a record of no direction");
    Check(record.n >= 1 && record.n <= kCaptureMaxRecord, "a record of no or too many bytes");
    Check(record.us >= last, "time ran back");
    last = record.us;
    ++records;
  }
  Check(reader.records == records, "records miscounted");
  Check(!CaptureNext(&reader, &record), "a record after the end");
  CaptureClose(&reader);
  return 0;
}
