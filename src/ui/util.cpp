// Value formatting. Digits are produced least significant first and then
// reversed in place; a leading minus sign stays where it is.
#include "ui/util.h"

namespace {
// Turns big-endian bytes or a 32-bit value into decimal text. The public formatters load the value
// and pass it to Integer or Thousandths, which write the sign, let Digits append the magnitude
// backwards and have Finish reverse all but the sign. The string helpers below work without
// bounds, so the caller's buffer must be large enough.
constexpr uint8_t kMinus = 0x2D, kPoint = 0x2E, kZero = 0x30;

char Offset(uint8_t ascii, uint8_t coffs) { return static_cast<char>(ascii + coffs); }

// Writes the digits of v (at least one) from s[i] on, least significant first.
int Digits(char* s, int i, uint32_t v, uint8_t coffs) {
  do {
    s[i++] = Offset(static_cast<uint8_t>(kZero + v % 10), coffs);
    v /= 10;
  } while (v != 0);
  return i;
}

// Reverses s[first..end) and terminates the text at end.
void Finish(char* s, int first, int end) {
  for (int a = first, b = end - 1; a < b; ++a, --b) {
    char c = s[a];
    s[a] = s[b];
    s[b] = c;
  }
  s[end] = 0;
}

void Integer(char* s, int32_t v, uint8_t coffs) {
  int i = 0;
  uint32_t mag = static_cast<uint32_t>(v);
  if (v < 0) {
    s[i++] = Offset(kMinus, coffs);
    // Negating as unsigned also covers the lowest int32_t, whose magnitude does not fit a signed
    // value.
    mag = 0u - mag;
  }
  Finish(s, i, Digits(s, i, mag, coffs));
}

void Thousandths(char* s, int32_t v, uint8_t coffs) {
  int i = 0;
  uint32_t mag = static_cast<uint32_t>(v);
  if (v < 0) {
    s[i++] = Offset(kMinus, coffs);
    mag = 0u - mag;
  }
  int first = i;
  // Always three digits, so small values keep their zeros: -5 writes 5, 0, 0, the point and 0,
  // which reverse to "-0.005".
  for (int k = 0; k < 3; ++k, mag /= 10) s[i++] = Offset(static_cast<uint8_t>(kZero + mag % 10), coffs);
  s[i++] = Offset(kPoint, coffs);
  Finish(s, first, Digits(s, i, mag, coffs));
}
}  // namespace

uint16_t ldd(const uint8_t* d) { return static_cast<uint16_t>(d[0] << 8 | d[1]); }

int32_t ldt(const uint8_t* t) {
  int32_t raw = t[0] << 16 | t[1] << 8 | t[2];
  // Bit 23 is the sign: 0xFFFFFF is 16777215, less 0x1000000 gives -1.
  return raw & 0x800000 ? raw - 0x1000000 : raw;
}

void b2s(char* s, const uint8_t* b, uint8_t coffs) { Integer(s, *b, coffs); }
void c2s(char* s, const uint8_t* c, uint8_t coffs) { Integer(s, static_cast<int8_t>(*c), coffs); }
void d2s(char* s, const uint8_t* d, uint8_t coffs) { Integer(s, ldd(d), coffs); }
void t2s(char* s, const uint8_t* t, uint8_t coffs) { Integer(s, ldt(t), coffs); }
void f2s(char* s, const uint8_t* f, uint8_t coffs) { Thousandths(s, ldt(f), coffs); }
void l2s(char* s, int32_t l, uint8_t coffs) { Thousandths(s, l, coffs); }

uint8_t strccpy(char* d, const char* src, char c) {
  int i = 0;
  // The limit of 255 keeps the count within the return type; d may need 256 bytes.
  while (i < 255 && src[i] != 0 && src[i] != c) {
    d[i] = src[i];
    ++i;
  }
  d[i] = 0;
  return static_cast<uint8_t>(i);
}

void strcpy_(char* d, const char* src) {
  while ((*d++ = *src++) != 0) {
  }
}

void strcat_(char* d, const char* src) {
  while (*d) ++d;
  strcpy_(d, src);
}
