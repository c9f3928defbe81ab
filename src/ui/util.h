// Value formatting: the controller's big-endian values as text.
//
// Every formatter writes a complete NUL-terminated string into `s` (the
// caller's buffer) and adds `coffs` to each character it writes: 0 for plain
// text, 0x80 for the fonts' second set of digits, minus sign and point.
#pragma once
#include <cstdint>

uint16_t ldd(const uint8_t* d);   // 16-bit big-endian, unsigned
int32_t ldt(const uint8_t* t);    // 24-bit big-endian two's complement, sign-extended

void b2s(char* s, const uint8_t* b, uint8_t coffs);   // unsigned byte, "0".."255"
void c2s(char* s, const uint8_t* c, uint8_t coffs);   // signed byte, "-128".."127"
void d2s(char* s, const uint8_t* d, uint8_t coffs);   // 16-bit, "0".."65535"
void t2s(char* s, const uint8_t* t, uint8_t coffs);   // 24-bit integer
void f2s(char* s, const uint8_t* f, uint8_t coffs);   // 24-bit thousandths, "-8388.608"
void l2s(char* s, int32_t l, uint8_t coffs);          // 32-bit thousandths

// Copies `src` up to, not including, the first `c` or its end; returns the
// number of characters copied.
uint8_t strccpy(char* d, const char* src, char c);
void strcpy_(char* d, const char* src);
void strcat_(char* d, const char* src);
