// Replays inputs through a fuzz target without libFuzzer: every file named,
// and every file in every folder named, once. The suite runs the committed
// corpus and the regression inputs this way in every build.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int RunFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int Run(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return RunFile(path);
  int n = 0;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') n += Run(path + "/" + e->d_name);
    closedir(d);
  }
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  // The target works in a folder of its own: the names are taken first.
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    char full[PATH_MAX];
    if (realpath(argv[i], full)) paths.push_back(full);
  }
  LLVMFuzzerInitialize(&argc, &argv);
  int n = 0;
  for (const std::string& p : paths) n += Run(p);
  std::printf("%d inputs replayed\n", n);
  return n > 0 ? 0 : 1;
}
