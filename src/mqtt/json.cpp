// The JSON writer: strings escaped as the format asks, numbers in decimal.
#include "mqtt/json.h"

#include <cstdio>

#include "ui/kamenicky.h"

namespace {

void Put(JsonOut& j, char c) {
  // One byte stays free for the terminating NUL.
  if (j.len + 1 >= j.cap) {
    j.cut = true;
    return;
  }
  j.buf[j.len++] = c;
}

// A control character as \u00XX; the two that JSON names by letter stay short.
void PutEscaped(JsonOut& j, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  if (j.plain) {
    Put(j, static_cast<char>(c));
  } else if (c == '"' || c == '\\') {
    Put(j, '\\');
    Put(j, static_cast<char>(c));
  } else if (c == '\n') {
    JsonRaw(j, "\\n");
  } else if (c == '\t') {
    JsonRaw(j, "\\t");
  } else if (c < 0x20 || c == 0x7F) {
    JsonRaw(j, "\\u00");
    Put(j, kHex[c >> 4]);
    Put(j, kHex[c & 15]);
  } else {
    Put(j, static_cast<char>(c));
  }
}

void PutCodePoint(JsonOut& j, char32_t cp) {
  if (cp < 0x80) {
    PutEscaped(j, static_cast<unsigned char>(cp));
  } else if (cp < 0x800) {
    Put(j, static_cast<char>(0xC0 | cp >> 6));
    Put(j, static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    Put(j, static_cast<char>(0xE0 | cp >> 12));
    Put(j, static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    Put(j, static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The Czech letters sit at 0x80..0xAF; the rest of the upper half (line
// drawing of the PC code page) never occurs in a message and shows as the
// replacement character.
constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kNumberBytes = 32;   // the longest number written, with sign and NUL
constexpr unsigned char kFirstUpper = 0x80;
constexpr size_t kUppers = sizeof kamenicky::kUpper / sizeof kamenicky::kUpper[0];

char32_t FromKamenicky(unsigned char c) {
  if (c < kFirstUpper) return c;
  size_t k = c - kFirstUpper;
  return k < kUppers ? kamenicky::kUpper[k] : kReplacement;
}

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void JsonRaw(JsonOut& j, const char* text) {
  for (; *text; ++text) Put(j, *text);
}

void JsonInt(JsonOut& j, long v) {
  char digits[kNumberBytes];
  std::snprintf(digits, sizeof digits, "%ld", v);
  JsonRaw(j, digits);
}

void JsonMilli(JsonOut& j, int32_t thousandths) {
  long long v = thousandths;
  unsigned long long a = static_cast<unsigned long long>(v < 0 ? -v : v);
  char digits[kNumberBytes];
  std::snprintf(digits, sizeof digits, "%s%llu.%03llu", v < 0 ? "-" : "", a / 1000, a % 1000);
  JsonRaw(j, digits);
}

void JsonBool(JsonOut& j, bool v) { JsonRaw(j, v ? "true" : "false"); }

// Bytes that are not well-formed UTF-8 become the replacement character, so
// that the text sent is always valid.
void JsonUtf8(JsonOut& j, const char* text) {
  Put(j, '"');
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    size_t n = Utf8Length(*p), k = 1;
    while (k < n && (p[k] & 0xC0) == 0x80) ++k;
    if (n == 0 || k < n) {
      PutCodePoint(j, kReplacement);
      p += n == 0 ? 1 : k;
      continue;
    }
    if (n == 1) PutEscaped(j, *p);
    for (size_t i = 0; n > 1 && i < n; ++i) Put(j, static_cast<char>(p[i]));
    p += n;
  }
  Put(j, '"');
}

namespace {
void KamenickyBody(JsonOut& j, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; p[i]; ++i) {
    if (p[i] != '\r') {
      PutCodePoint(j, FromKamenicky(p[i]));
      continue;
    }
    bool blankBefore = i > 0 && p[i - 1] == ' ';
    if (!blankBefore && p[i + 1] != ' ' && p[i + 1] != 0) Put(j, ' ');
  }
}
}  // namespace

void JsonKamenicky(JsonOut& j, const char* text) {
  Put(j, '"');
  KamenickyBody(j, text);
  Put(j, '"');
}

bool Utf8FromKamenicky(const char* text, char* buf, size_t cap) {
  JsonOut j{buf, cap};
  j.plain = true;
  KamenickyBody(j, text);
  return JsonEnd(j);
}

void JsonKey(JsonOut& j, const char* name) {
  if (j.len > 0 && j.buf[j.len - 1] != '{') Put(j, ',');
  Put(j, '"');
  JsonRaw(j, name);
  Put(j, '"');
  Put(j, ':');
}

bool JsonEnd(JsonOut& j) {
  if (j.cap == 0) return false;
  j.buf[j.len < j.cap ? j.len : j.cap - 1] = 0;
  return !j.cut;
}
