// The compile-time conversion of operator texts to code page 895, checked
// against the system's recode (charset KEYBCS2, the Kamenicky code page).
#include "ui/kamenicky.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/process.h"

namespace {

// Runs recode on `input` from charset `from` to `to` and returns its output.
// The input file is the process's own: ctest runs the tests side by side.
std::string Recode(const std::string& input, const char* from, const char* to) {
  const std::string path = "kamenicky_test." + std::to_string(getpid()) + ".in";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  std::string out = Capture(std::string("recode ") + from + ".." + to + " < " + path);
  std::remove(path.c_str());
  return out;
}

std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

TEST(Kamenicky, UpperHalfMatchesRecode) {
  std::string bytes;
  for (int c = 0x80; c <= 0xAF; ++c) bytes += static_cast<char>(c);
  std::u32string expected = DecodeUtf8(Recode(bytes, "KEYBCS2", "UTF-8"));
  ASSERT_EQ(expected.size(), 48u) << "recode (KEYBCS2) did not answer";
  for (int i = 0; i < 48; ++i)
    EXPECT_EQ(static_cast<uint32_t>(kamenicky::kUpper[i]), static_cast<uint32_t>(expected[i]))
        << "code 0x" << std::hex << 0x80 + i;
}

// Texts converted at compile time are what recode makes of the same UTF-8.
TEST(Kamenicky, TextsConvertAsRecodeDoes) {
  struct Case {
    const char* converted;
    const char* utf8;
  };
  const Case cases[] = {
      {"Přídavek na broušení"_k, "Přídavek na broušení"},
      {"Šířka kotouče"_k, "Šířka kotouče"},
      {"Vyjiskřování v nule"_k, "Vyjiskřování v nule"},
      {"ČčĎďĚěŇňŘřŠšŤťŮůŽžÝýÁáÉéÍíÓóÚú"_k, "ČčĎďĚěŇňŘřŠšŤťŮůŽžÝýÁáÉéÍíÓóÚú"},
      {"ĹĺĽľŔŕÄäÖöÜüÔô¼§«»"_k, "ĹĺĽľŔŕÄäÖöÜüÔô¼§«»"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.converted, Recode(c.utf8, "UTF-8", "KEYBCS2")) << c.utf8;
}

TEST(Kamenicky, AsciiAndLineBreakStay) {
  EXPECT_STREQ("Konec\rhrub"_k, "Konec\rhrub");
  EXPECT_STREQ(""_k, "");
  EXPECT_STREQ("Č"_k, "\x80");
  EXPECT_STREQ("ř"_k, "\xA9");
}

}  // namespace
