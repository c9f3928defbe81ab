// Files service: small binary files by a plain relative name.
//
// A file is written to a temporary file beside it and renamed into place when
// it is complete, so that a failed write or a power cut never leaves a torn
// file. Nothing here reports anything to the operator.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads at most `cap` bytes of the file `name`; the number read, or -1 when it
// cannot be opened or read (a missing file, a directory, no permission).
long FileRead(const char* name, uint8_t* buf, size_t cap);

// Writing: FileCreate opens a temporary file for `name` (false: cannot be
// created); FileWrite appends; FileCommit flushes, closes and renames it into
// place (false: nothing was replaced). A handle is used once. The temporary
// file has a fixed name, `name` + kFileTempSuffix or the one given, so that a
// save cut short leaves one file that the next save reuses; files that share
// one temporary name are saved one at a time. Writes are gathered in the
// handle and go out a buffer at a time, not a row of a screenshot at a time.
constexpr size_t kFileWriteBuffer = 8192;
struct FileWriter {
  int fd = -1;
  bool failed = false;
  size_t held = 0;                  // bytes waiting in buf
  uint8_t buf[kFileWriteBuffer];
  char temp[256] = {};
  char name[256] = {};
};
constexpr char kFileTempSuffix[] = ".tmp";
bool FileCreate(FileWriter& w, const char* name);
bool FileCreate(FileWriter& w, const char* name, const char* temp);
void FileWrite(FileWriter& w, const void* data, size_t bytes);
bool FileCommit(FileWriter& w);
