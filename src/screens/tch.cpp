// The touch cycle: setting screens ScrB3 (REZIM 4, plunge pictogram) and ScrB4
// (REZIM 10, longitudinal pictogram), cycle screens ScrD3 (REZIM 2) and ScrD4
// (REZIM 9). TCH_STAV is the state of the touch cycle.
#include <iterator>

#include "screens/programs.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"

const char* const PrmListB3[2] = {"FV="_k, "X0="_k};

const prm PrmTblB3[3] = {
    {255, 0, 0, nullptr},
    {0, 3, 3, DATA1.FV},
    {1, 3, 1, DATA1.X0},
};

namespace {
constexpr const char kPictogramB3[] = "\x30\x15\x22\x23";
constexpr const char kPictogramB4[] = "\x31\x32\x15\x22\x23";
constexpr const char kPictogramD3[] = "\x30\x15\x24\x25";
constexpr const char kPictogramD4[] = "\x31\x32\x15\x24\x25";

// Only FV is rendered and listed, in one row that is never selected.
constexpr uint8_t kRendered = 2;
constexpr uint8_t kNoRow = 2;

// The touch-cycle states.
constexpr uint8_t kTchStart = 0, kTchLearn = 3, kTchEnd = 4;

// Message strip: no help; the learning warning while the touch is taught.
constexpr uint8_t kMsgNone = 0, kMsgWarning = 200, kWarnLearning = 122;

struct Caption {
  const char* upper;
  const char* lower;
};

// F2 by TCH_STAV; the states from 5 on have none.
const Caption kF2Tch[] = {
    {"Start"_k, "tch"_k}, {"Wait"_k, "tch"_k}, {nullptr, nullptr},
    {"RES"_k, "X"_k},     {"End"_k, "tch"_k},
};

void FvList() {
  prm2s(PrmTblB3, kRendered);
  List(165, 15, 91, 1, PrmListB3, PrmP, 1, kNoRow, nullptr, 1);
}

// The plunge variant resets Z instead of X while the hand wheel moves Z.
void CaptionsTchSet(bool plunge) {
  Btns[6] = "X/Z"_k;
  uint8_t tch = DATA3.TCH_STAV;
  if (tch >= std::size(kF2Tch)) return;
  Btns[2] = kF2Tch[tch].upper;
  Btns[3] = kF2Tch[tch].lower;
  if (plunge && tch == kTchLearn && (DATA3.TLAC & kTlacWheelZ)) Btns[3] = "Z"_k;
}

void ScrTchSet(const char* pictogram, bool plunge) {
  uint8_t tch = DATA3.TCH_STAV;
  ProgramFrame('#', pictogram);
  DispXAZ(0);
  CaptionsTchSet(plunge);
  Buttons(Btns);
  if (tch == kTchStart) FvList();
  if (!ZWheel() && plunge && tch == kTchLearn)
    WheelAt(kHwX, DATA3.TLAC & kTlacWheelMark ? kWheel10 : kWheelPlain);
  DispZBarGraph(0);
  if (tch == kTchLearn || tch == kTchEnd) {
    Msg(kMsgWarning, kWarnLearning);
  } else {
    Msg(kMsgNone, 0);
  }
}

void ScrTchCycle(const char* pictogram) {
  ProgramFrame('#', pictogram);
  DispXAZ(0);
  bool adjust = (DATA3.TLAC & kTlacOffset) && DATA3.AUT_STAV == 0;
  Btns[0] = adjust ? "SET"_k : GoTo;
  Btns[1] = adjust ? "ADJ"_k : "WSP"_k;
  Btns[6] = "X/Z"_k;
  DispTlacT();
  Buttons(Btns);
  FvList();
  ZWheel();
  DispZBarGraph(0);
  Msg(kMsgNone, 0);
}
}  // namespace

void ScrB3() { ScrTchSet(kPictogramB3, true); }
void ScrB4() { ScrTchSet(kPictogramB4, false); }
void ScrD3() { ScrTchCycle(kPictogramD3); }
void ScrD4() { ScrTchCycle(kPictogramD4); }
