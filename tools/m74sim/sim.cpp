/*
 * Handles both directions of the simulated controller's line. Advance writes scenario values into
 * the shared records, ShowPanelOnLcd can then replace the two LCD lines, and BuildFrame copies the
 * records as they stand, so a caller advances first and builds afterwards. In the other direction
 * DecodeReports turns received bytes into the PanelState that supplies the LCD text.
 */
#include "m74sim/sim.h"

#include <cstdio>
#include <cstring>

namespace {
// Which records a frame of each type carries: the first from data offset 0,
// then DATA3 for U..X.
struct FrameLayout {
  uint8_t type;
  int first;     // record index, -1 none
  bool status;
};
constexpr FrameLayout kLayouts[] = {
    {'U', 0, true}, {'V', 1, true}, {'W', 3, true}, {'X', 4, true}, {'Y', 5, false}, {'Z', -1, false},
};

const char* const kKeyNames[4] = {"F1", "F4", "F3", "F2"};   // key numbers 0..3
constexpr int kKeyIndex[4] = {0, 3, 2, 1};                     // key number -> F1..F4 index

// Fills exactly 16 bytes, cutting longer text and padding shorter text with spaces; no terminating
// zero is written.
void Pad(uint8_t* dst, const char* text) {
  size_t n = std::strlen(text);
  for (size_t i = 0; i < 16; ++i) dst[i] = static_cast<uint8_t>(i < n ? text[i] : ' ');
}
}  // namespace

const uint8_t kFrameCycle[10] = {'U', 'V', 'U', 'W', 'U', 'X', 'U', 'Y', 'U', 'Z'};

// A type absent from kLayouts yields a frame without data, just as Z does.
size_t BuildFrame(uint8_t type, uint8_t* out) {
  size_t n = 3;
  for (const FrameLayout& l : kLayouts) {
    if (l.type != type) continue;
    if (l.first >= 0) {
      std::memcpy(out + n, RecordBytes(l.first), LEN[l.first]);
      n += LEN[l.first];
    }
    if (l.status) {
      std::memcpy(out + n, RecordBytes(2), LEN[2]);
      n += LEN[2];
    }
  }
  out[0] = 0xAA;
  out[1] = type;
  out[2] = static_cast<uint8_t>(n - 3);
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + out[i]);
  // Brings the sum of the whole frame to 0 modulo 256: a Z frame adds AA + 5A + 00 = 104 hex,
  // keeps 04 and ends in FC.
  out[n] = static_cast<uint8_t>(-sum);
  return n + 1;
}

void DecodeReports(const uint8_t* bytes, size_t n, PanelState* st, FILE* out) {
  // Kept between calls because a read may end between the two bytes of a report; this ties the
  // function to a single stream.
  static uint8_t pending;
  static bool have;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    if (!have) {
      if (b == 0x0F || b == 0x6C || b == 0x4C) {
        pending = b;
        have = true;
      } else if (out) {
        std::fprintf(out, "m74sim: stray byte %02X\n", b);
      }
      continue;
    }
    have = false;
    st->last[0] = pending;
    st->last[1] = b;
    st->any = true;
    if (pending == 0x0F) {
      // The low three bits carry the position plus one, so 83 hex means position 2 with F1 held.
      st->position = (b & 7) - 1;
      st->keys[0] = b & 0x80, st->keys[1] = b & 0x20, st->keys[2] = b & 0x10, st->keys[3] = b & 0x40;
      if (out)
        std::fprintf(out, "m74sim: report: switch %d, keys%s%s%s%s%s\n", st->position, st->keys[0] ? " F1" : "",
                     st->keys[1] ? " F2" : "", st->keys[2] ? " F3" : "", st->keys[3] ? " F4" : "",
                     st->keys[0] || st->keys[1] || st->keys[2] || st->keys[3] ? "" : " none");
    } else if (b <= 3) {
      st->keys[kKeyIndex[b]] = pending == 0x6C;
      if (out) std::fprintf(out, "m74sim: key %s %s\n", pending == 0x6C ? "pressed" : "released", kKeyNames[b]);
    } else if (out) {
      std::fprintf(out, "m74sim: unknown key number %02X\n", b);
    }
    if (out) std::fflush(out);
  }
}

void ShowPanelOnLcd(const PanelState& st) {
  char l1[40], l2[40];   // Pad takes the first 16
  if (st.position < 0)
    std::snprintf(l1, sizeof l1, "SWITCH ?");
  else
    std::snprintf(l1, sizeof l1, "SWITCH %d %s%s%s%s", st.position, st.keys[0] ? "1" : "-", st.keys[1] ? "2" : "-",
                  st.keys[2] ? "3" : "-", st.keys[3] ? "4" : "-");
  if (st.any)
    std::snprintf(l2, sizeof l2, "PC->M74 %02X %02X", st.last[0], st.last[1]);
  else
    std::snprintf(l2, sizeof l2, "PC->M74 --");
  Pad(DATA3.LCD1, l1);
  Pad(DATA3.LCD2, l2);
}

bool Advance(Player* p, double now, bool key_held, bool loop) {
  // A step that finishes at once lets the next begin in the same call; the bound ends the call
  // even when looping scenarios contain nothing that takes time.
  for (int guard = 0; guard < 4 * kMaxSteps && !p->finished; ++guard) {
    const Scenario& sc = p->scenarios[p->scenario];
    if (p->step >= sc.step_count) {
      p->step = 0;
      p->started = false;
      if (++p->scenario == p->count) {
        p->scenario = 0;
        if (!loop) {
          p->finished = true;
          break;
        }
      }
      continue;
    }
    const Step& st = sc.steps[p->step];
    if (!p->started) {
      p->started = true;
      p->step_start = now;
      for (int i = st.first; i < st.first + st.count; ++i) {
        const Assignment& a = sc.assignments[i];
        // Saved once, at the step's start, since later calls find the member already part-way to
        // its target.
        if (st.kind == StepKind::Move) p->move_from[i] = MemberRaw(*a.member);
        else Apply(a);
      }
    }
    double t = now - p->step_start;
    bool done = st.kind == StepKind::Set || (st.kind == StepKind::WaitKey ? !key_held : t >= st.seconds);
    if (st.kind == StepKind::Move) {
      // One second into a four-second move from 100 to 200, f is 0.25 and the member gets 125; a
      // zero duration takes 1.0 without dividing.
      double f = st.seconds > 0 && t < st.seconds ? t / st.seconds : 1.0;
      for (int i = st.first; i < st.first + st.count; ++i) {
        const Assignment& a = sc.assignments[i];
        if (done) {
          Apply(a);
          continue;
        }
        int32_t from = p->move_from[i];
        Apply(a);   // the target, to read it back as a raw number
        int32_t to = MemberRaw(*a.member);
        SetMemberRaw(*a.member, static_cast<int32_t>(from + (to - from) * f));
      }
    }
    if (!done) return st.kind != StepKind::Silence;
    ++p->step;
    p->started = false;
  }
  // Also reached once finished: the records keep their last values and the line stays active.
  return true;
}
