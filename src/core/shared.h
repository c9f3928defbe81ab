// The display's state that the screens, the message strip and the extras all
// see, beside the records: the scratch texts the screens and the strip compose
// in, and the held X position of the axis windows. Here rather than in the
// screens' header so that elements and extras need know no screen.
#pragma once
#include <cstdint>

// The shared scratch texts. A soft-key caption may point into `s`, so a
// screen draws its keys before anything else composes there.
constexpr int kSBytes = 256, kTBytes = 64;
extern char s[kSBytes];
extern char t[kTBytes];

// The X position the first axis window shows, in thousandths: it follows
// XOSA and is held while bit 0 of HYDR is set, so it lives from one pass to
// the next.
extern int32_t X;
