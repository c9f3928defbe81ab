// The records: every byte of every record, and the panel and link state, come
// from the input; then the screens of a few modes are drawn in turn (each one
// the whole drawing of a main-loop pass, without its present). An input is the
// first mode, the bytes of the six records, the panel and link state, and up
// to three more modes. Besides the sanitizers it checks that drawing writes no
// cell outside the picture window (and its copy on the screen, which must then
// equal it) and changes no record byte but the running dwell value a cycle
// screen may put in T1, T2 or T3.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/records.h"
#include "fuzz_count.h"
#include "fuzz_workdir.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/headless/headless.h"
#include "screens/screen.h"

namespace {
constexpr int kMoreModes = 3;   // after the first: a few changes of screen
constexpr int kPictureCells = 40, kPictureLines = 240;   // 320 x 240 at 8 pixels a cell
// The spark-out dwells of the program record, which the cycle screens
// overwrite with the running dwell value while the cycle is in them.
constexpr size_t kDwells[] = {offsetof(Data1Rec, T1), offsetof(Data1Rec, T2), offsetof(Data1Rec, T3)};

uint32_t before[kVideoCells];
uint8_t records_before[kRecords][256];

struct Reader {
  const uint8_t* data;
  size_t size, at;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
};

void Check(bool ok, const char* what, int mode) {
  if (ok) return;
  std::fprintf(stderr, "records fuzz: mode %d: %s\n", mode, what);
  std::abort();
}

// The cells drawing must leave alone, as ranges [first, end): all but the
// picture window, its copy on the screen and the scratch cell.
struct Range {
  uint32_t first, end;
};
constexpr int kRangesMax = 2 * kPictureLines + 4;
Range kept[kRangesMax];
int kept_count;

bool InWindow(uint32_t cell, uint32_t base) {
  if (cell < base) return false;
  uint32_t off = cell - base;
  return off % kRowCells < kPictureCells && off / kRowCells < kPictureLines;
}

void FindKeptRanges() {
  bool open = false;
  for (uint32_t cell = 0; cell <= kVideoCells; ++cell) {
    bool keep = cell < kVideoCells && cell != kScratchCell && !InWindow(cell, kPictureBase) &&
                !InWindow(cell, kRefreshTarget);
    if (keep && !open) kept[kept_count].first = cell;
    if (!keep && open) kept[kept_count++].end = cell;
    open = keep;
    if (kept_count == kRangesMax) std::abort();
  }
}

void CheckVideo(int mode) {
  for (int i = 0; i < kept_count; ++i) {
    const Range& r = kept[i];
    Check(std::memcmp(VMEM + r.first, before + r.first, (r.end - r.first) * sizeof VMEM[0]) == 0,
          "a cell outside the picture window was written", mode);
  }
  for (uint32_t line = 0; line < kPictureLines; ++line)
    Check(std::memcmp(VMEM + kRefreshTarget + line * kRowCells, VMEM + kPictureBase + line * kRowCells,
                      kPictureCells * sizeof VMEM[0]) == 0,
          "the screen differs from the picture", mode);
}

void CheckRecords(int mode) {
  for (int r = 0; r < kRecords; ++r)
    for (int i = 0; i < LEN[r]; ++i) {
      uint8_t now = RecordBytes(r)[i];
      if (now == records_before[r][i]) continue;
      bool dwell = false;
      for (size_t d : kDwells) dwell |= r == 0 && static_cast<size_t>(i) == d && now == DATA3.TCH_STAV;
      Check(dwell, "a record byte changed", mode);
    }
}

// The panel and link state only ever hold these values in the program.
void SetState(Reader& in) {
  int16_t* keys[] = {&Fn1, &Fn2, &Fn3, &Fn4};
  uint8_t k = in.Byte();
  for (int i = 0; i < 4; ++i) *keys[i] = (k >> i) & 1;
  Prep = in.Byte() % 5;
  bflag = in.Byte() & 1 ? 0xFF : 0x00;
  tmr = in.Byte() % 56;
  wdog = in.Byte() % 91;
  ComErr = in.Byte() & 1;
  LCDOn = in.Byte() & 1;
}

// The screen of `mode`, checked.
void Draw(uint8_t mode) {
  DATA3.REZIM = mode;
  for (int r = 0; r < kRecords; ++r) std::memcpy(records_before[r], RecordBytes(r), LEN[r]);
  std::memcpy(before, VMEM, sizeof before);
  fuzzx::CountOne();
  Screen();
  CheckVideo(mode);
  CheckRecords(mode);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzx::EnterWorkDir(*argc, *argv);
  fuzzx::CountAs("records", "screens drawn");
  HeadlessReset();
  ResetRecords();
  if (InitGraph() != 0) std::abort();
  FindKeptRanges();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size, 0};
  InitScr();
  uint8_t mode = in.Byte();
  for (int r = 0; r < kRecords; ++r)
    for (int i = 0; i < LEN[r]; ++i) RecordBytes(r)[i] = in.Byte();
  SetState(in);
  Draw(mode);
  for (int i = 0; i < kMoreModes && !in.Done(); ++i) Draw(in.Byte());
  return 0;
}
