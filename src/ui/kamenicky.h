// Operator texts in the Kamenicky code page (code page 895), converted from
// the UTF-8 of the source at compile time.
//
//   Text(43, 205, "Konec hrubování"_k, SMALL, 0);
//
// "..."_k is a const char* to a static, NUL-terminated Kamenicky string. A
// character the code page lacks stops the compilation. "\r" (CR) stays CR: the
// message strip breaks a text there.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kamenicky {

// Code page 895 at 0x80..0xAF, as Unicode code points; 0x00..0x7F is ASCII.
inline constexpr char32_t kUpper[48] = {
    U'Č', U'ü', U'é', U'ď', U'ä', U'Ď', U'Ť', U'č', U'ě', U'Ě', U'Ĺ', U'Í', U'ľ', U'ĺ', U'Ä', U'Á',
    U'É', U'ž', U'Ž', U'ô', U'ö', U'Ó', U'ů', U'Ú', U'ý', U'Ö', U'Ü', U'Š', U'Ľ', U'Ý', U'Ř', U'ť',
    U'á', U'í', U'ó', U'ú', U'ň', U'Ň', U'Ů', U'Ô', U'š', U'ř', U'ŕ', U'Ŕ', U'¼', U'§', U'«', U'»',
};

// Called only for a character outside the code page; not constexpr, so its
// use in a constant expression is a compile error that names it.
inline void character_not_in_code_page_895() {}
inline void text_is_not_valid_utf8() {}

consteval uint8_t Encode(char32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  for (int i = 0; i < 48; ++i)
    if (kUpper[i] == cp) return static_cast<uint8_t>(0x80 + i);
  character_not_in_code_page_895();
  return 0;
}

template <size_t N>
struct Utf8 {
  char bytes[N];
  consteval Utf8(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <size_t N>
struct Converted {
  char text[N] = {};   // never longer than the UTF-8 it came from
};

template <Utf8 S>
consteval auto Convert() {
  Converted<sizeof S.bytes> out;
  size_t o = 0;
  for (size_t i = 0; i + 1 < sizeof S.bytes;) {
    auto b = static_cast<uint8_t>(S.bytes[i]);
    char32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, len = 3;
    } else {
      cp = b & 0x07, len = 4;
    }
    if (b >= 0xF8 || (b & 0xC0) == 0x80 || i + len >= sizeof S.bytes) text_is_not_valid_utf8();
    for (size_t k = 1; k < len; ++k) {
      auto next = static_cast<uint8_t>(S.bytes[i + k]);
      if ((next & 0xC0) != 0x80) text_is_not_valid_utf8();
      cp = cp << 6 | (next & 0x3F);
    }
    out.text[o++] = static_cast<char>(Encode(cp));
    i += len;
  }
  return out;
}

template <Utf8 S>
inline constexpr auto kStored = Convert<S>();

}  // namespace kamenicky

template <kamenicky::Utf8 S>
constexpr const char* operator""_k() {
  return kamenicky::kStored<S>.text;
}
