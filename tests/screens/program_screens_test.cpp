// What all program screens share: the mode label and pictogram, and a defined
// picture for every value of the status bytes they read.
#include "program_probe.h"

namespace {
using namespace probe;

void D5() {
  DATA3.REZIM = 34;
  Wx();
}
void B5() {
  DATA3.REZIM = 35;
  Wx();
}

struct Screen {
  const char* name;
  void (*draw)();
  const char* label;       // with PROGRAM 3
  const char* pictogram;   // SYMBOL codes
};
const Screen kScreens[] = {
    {"ScrB1", ScrB1, "P3", "\x30\x15\x22\x23"},     {"ScrD1", ScrD1, "P3", "\x30\x15\x24\x25"},
    {"ScrB2", ScrB2, "A3", "\x31\x32\x15\x22\x23"}, {"ScrD2", ScrD2, "A3", "\x31\x32\x15\x24\x25"},
    {"ScrB3", ScrB3, "#3", "\x30\x15\x22\x23"},     {"ScrB4", ScrB4, "#3", "\x31\x32\x15\x22\x23"},
    {"ScrD3", ScrD3, "#3", "\x30\x15\x24\x25"},     {"ScrD4", ScrD4, "#3", "\x31\x32\x15\x24\x25"},
    {"ScrB5", B5, "W3", "\x31\x32\x15\x22\x23"},    {"ScrD5", D5, "W3", "\x31\x32\x15\x24\x25"},
};

TEST(ProgramScreens, LabelAndPictogram) {
  for (const Screen& scr : kScreens) {
    SCOPED_TRACE(scr.name);
    Start();
    DATA3.PROGRAM = 3;
    scr.draw();
    Snapshot pic = Snapshot::Take();
    ScrBkgr();
    Label(scr.label);
    Text(65, 20, scr.pictogram, SYMBOL, 0);
    EXPECT_EQ(FirstDiff(pic, Snapshot::Take(), {0, 0, 147, 59}), "");
  }
}

// Each byte swept alone over 0..255 with the others at a few settings: the
// scroll memories stay where their lists can show them, a lower caption never
// stands alone, the picture is the screen's (and the sanitizers see every read).
TEST(ProgramScreens, EveryByteValue) {
  uint8_t* const bytes[] = {&DATA3.PARAMETR, &DATA3.AUT_STAV, &DATA3.TCH_STAV,
                            &DATA3.TLAC,     &DATA3.UVRATE,   &DATA3.PROGRAM};
  constexpr int kBytes = static_cast<int>(std::size(bytes));
  const uint8_t kBases[][kBytes] = {
      {0, 0, 0, 0, 0, 0},
      {22, 3, 18, 0xFF, 0xF8, 9},
  };
  struct Bound {
    const uint8_t* pos;
    uint8_t max;   // rows minus visible rows
  } const kBounds[] = {{&B1Pos, 1}, {&D1Pos, 1}, {&B2Pos, 5}, {&D2Pos, 1}, {&B5Pos, 8}};
  for (const Screen& scr : kScreens) {
    SCOPED_TRACE(scr.name);
    Start();
    DATA6.ZPUVR = 1;
    for (const auto& base : kBases)
      for (int b = 0; b < kBytes; ++b)
        for (int v = 0; v < 256; ++v) {
          for (int k = 0; k < kBytes; ++k) *bytes[k] = base[k];
          *bytes[b] = static_cast<uint8_t>(v);
          for (auto& c : Btns) c = nullptr;
          scr.draw();
          for (const Bound& bound : kBounds) ASSERT_LE(*bound.pos, bound.max) << b << " " << v;
          for (int k = 0; k < kBtns; k += 2)
            ASSERT_TRUE(Btns[k] || !Btns[k + 1]) << "key " << k / 2 << ", byte " << b << " " << v;
          ASSERT_EQ(VMEM[kPictureBase], 0xFFFFFFFFu) << "the background's white corner";
        }
  }
}
}  // namespace
