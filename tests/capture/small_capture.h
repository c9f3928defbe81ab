// Small captures written by the tests, after docs/capture-format.md, and the
// frames they carry.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/records.h"
#include "support/controller.h"

namespace testx {
using Bytes = std::vector<uint8_t>;
constexpr int64_t kMs = 1000;   // microseconds

inline void Leb128(uint64_t v, Bytes* out) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    out->push_back(static_cast<uint8_t>(b | (v ? 0x80 : 0)));
  } while (v);
}

inline Bytes Header(uint64_t base_us) {
  Bytes h = {'M', '7', '4', 'C', 'A', 'P', 1, 0};
  for (int i = 0; i < 8; ++i) h.push_back(static_cast<uint8_t>(base_us >> (8 * i)));
  return h;
}

// A capture written record by record, each at its time since the capture began.
struct File {
  Bytes bytes;
  int64_t last_us;
  explicit File(uint64_t base_us = 0) : bytes(Header(base_us)), last_us(static_cast<int64_t>(base_us)) {}
  File& Add(char dir, int64_t us, const Bytes& data) {
    bytes.push_back(static_cast<uint8_t>(dir));
    Leb128(static_cast<uint64_t>(us - last_us), &bytes);
    Leb128(data.size(), &bytes);
    bytes.insert(bytes.end(), data.begin(), data.end());
    last_us = us;
    return *this;
  }
  void Save(const std::string& path) const {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// A status frame with the record members `settings` ("NAME", "value" pairs).
inline Bytes Frame(std::vector<std::pair<const char*, const char*>> settings) {
  ResetRecords();
  char err[128];
  for (auto& [name, value] : settings) EXPECT_TRUE(SetMember(name, value, err, sizeof err)) << err;
  return StatusFrame();
}

// A screen with a Z bar graph whose posts blink.
inline Bytes BlinkingFrame(const char* zosx) {
  return Frame({{"REZIM", "33"}, {"LKON", "10.000"}, {"PKON", "0"}, {"LUSTUL", "8.000"},
                {"PUSTUL", "2.000"}, {"ZOSX", zosx}, {"UVRATE", "0xF0"}});
}

}  // namespace testx
