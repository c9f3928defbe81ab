// The value formatters against the cases that decide their behaviour.
#include <gtest/gtest.h>

#include <string>

#include "ui/util.h"

namespace {
// Feeds fixed values to the formatters, readers and string helpers of ui/util.h and compares what
// comes back. The table test picks one formatter per row by its kind and gives it raw bytes, most
// significant first, with an offset for the characters. The other tests call their functions
// directly, and each keeps its own buffers, so their order does not matter.
enum Kind { B, C, D, T, F };

struct Case {
  Kind kind;
  uint8_t bytes[3];
  // With 0x80 here '1' (0x31) comes out as 0xB1 and '.' (0x2E) as 0xAE; 0 leaves plain ASCII.
  uint8_t coffs;
  const char* expect;
};

const Case kCases[] = {
    {B, {0}, 0, "0"},          {B, {7}, 0, "7"},           {B, {100}, 0, "100"},
    {B, {255}, 0, "255"},      {C, {0x80}, 0, "-128"},     {C, {0x81}, 0, "-127"},
    {C, {0}, 0, "0"},          {C, {0xFF}, 0, "-1"},       {C, {0x7F}, 0, "127"},
    {D, {0xFF, 0xFF}, 0, "65535"}, {D, {0x01, 0x00}, 0, "256"}, {D, {0, 0}, 0, "0"},
    {T, {0xFF, 0xFF, 0xFF}, 0, "-1"}, {T, {0x80, 0, 0}, 0, "-8388608"},
    {T, {0x7F, 0xFF, 0xFF}, 0, "8388607"}, {T, {0, 0, 0}, 0, "0"},
    {F, {0xFF, 0xFF, 0xFF}, 0, "-0.001"}, {F, {0, 0, 0}, 0, "0.000"},
    {F, {0x00, 0x03, 0xE8}, 0, "1.000"}, {F, {0x00, 0x00, 0x05}, 0, "0.005"},
    {F, {0xFF, 0xCF, 0xC7}, 0, "-12.345"}, {F, {0x80, 0, 0}, 0, "-8388.608"},
    {F, {0x7F, 0xFF, 0xFF}, 0, "8388.607"},
    {F, {0x00, 0x03, 0xE8}, 0x80, "\xB1\xAE\xB0\xB0\xB0"},
    {F, {0xFF, 0xFF, 0xFF}, 0x80, "\xAD\xB0\xAE\xB0\xB0\xB1"},
    {B, {42}, 0x80, "\xB4\xB2"},
};

TEST(Format, Table) {
  for (const Case& c : kCases) {
    // Filled to the last byte, so that a missing terminator shows up as leftover junk after the
    // number.
    char out[16] = "junkjunkjunkjun";
    switch (c.kind) {
      case B: b2s(out, c.bytes, c.coffs); break;
      case C: c2s(out, c.bytes, c.coffs); break;
      case D: d2s(out, c.bytes, c.coffs); break;
      case T: t2s(out, c.bytes, c.coffs); break;
      case F: f2s(out, c.bytes, c.coffs); break;
    }
    EXPECT_EQ(std::string(out), c.expect) << "kind " << c.kind << " coffs " << int(c.coffs);
  }
}

TEST(Format, ThousandthsOfA32BitValue) {
  char out[16];
  // The last two values lie outside the signed 24-bit range, which ends at 8388607 and -8388608.
  const struct { int32_t v; const char* expect; } cases[] = {
      {-1000, "-1.000"}, {999, "0.999"}, {0, "0.000"}, {16777215, "16777.215"}, {-16777216, "-16777.216"}};
  for (const auto& c : cases) {
    l2s(out, c.v, 0);
    EXPECT_STREQ(out, c.expect);
  }
}

TEST(Format, Readers) {
  const uint8_t a[] = {0x7F, 0xFF, 0xFF}, b[] = {0x80, 0, 0}, c[] = {0xFF, 0xFF, 0xFF}, d[] = {0, 3, 0xE8};
  EXPECT_EQ(ldt(a), 8388607);
  EXPECT_EQ(ldt(b), -8388608);
  EXPECT_EQ(ldt(c), -1);
  EXPECT_EQ(ldt(d), 1000);
  const uint8_t w1[] = {0xFF, 0xFF}, w2[] = {0x01, 0x00};
  EXPECT_EQ(ldd(w1), 65535);
  EXPECT_EQ(ldd(w2), 256);
}

TEST(Format, StringOperations) {
  char d[256];
  EXPECT_EQ(strccpy(d, "FV=", '='), 2);
  EXPECT_STREQ(d, "FV");
  EXPECT_EQ(strccpy(d, "ABC", '='), 3);
  EXPECT_STREQ(d, "ABC");
  // A stop character in first place copies nothing but still ends the string, so the "ABC" from
  // before is gone.
  EXPECT_EQ(strccpy(d, "=X", '='), 0);
  EXPECT_STREQ(d, "");
  EXPECT_EQ(strccpy(d, "line one\rline two", '\r'), 8);
  EXPECT_STREQ(d, "line one");
  std::string longer(400, 'a');
  EXPECT_EQ(strccpy(d, longer.c_str(), '='), 255);   // never beyond the 256-byte buffer
  EXPECT_EQ(d[255], 0);
  strcpy_(d, "X/");
  strcat_(d, "Z");
  EXPECT_STREQ(d, "X/Z");
}
}  // namespace
