#include "support/controller.h"

#include <cstring>

#include "core/records.h"

// Sized once and filled in place (GCC 12 at -O3 warns falsely of an insert
// after the three-byte head).
std::vector<uint8_t> ControllerFrame(uint8_t type, const uint8_t* data, size_t n) {
  std::vector<uint8_t> f(n + 4);
  f[0] = 0xAA;
  f[1] = type;
  f[2] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(&f[3], data, n);
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < f.size(); ++i) sum = static_cast<uint8_t>(sum + f[i]);
  f.back() = static_cast<uint8_t>(-sum);
  return f;
}

std::vector<uint8_t> StatusFrame() {
  uint8_t u[sizeof DATA1 + sizeof DATA3];
  std::memcpy(u, &DATA1, sizeof DATA1);
  std::memcpy(u + sizeof DATA1, &DATA3, sizeof DATA3);
  return ControllerFrame('U', u, sizeof u);
}

std::vector<uint8_t> ParameterFrame() {
  uint8_t v[sizeof DATA2 + sizeof DATA3];
  std::memcpy(v, &DATA2, sizeof DATA2);
  std::memcpy(v + sizeof DATA2, &DATA3, sizeof DATA3);
  return ControllerFrame('V', v, sizeof v);
}
