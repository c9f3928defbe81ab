// The page a browser is given: HTML, its script and its style sheet, embedded.
#pragma once
#include <cstddef>

constexpr size_t kPageMax = 4096;
constexpr size_t kHostNameMax = 256;

// The page naming the machine `host` (HTML-escaped here) into `out`; its
// length, 0 when it does not fit.
size_t ComposePage(const char* host, char* out, size_t cap);

extern const char kPageScript[];
extern const char kPageStyle[];
