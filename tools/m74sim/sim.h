// The controller's side of the link: frames out, panel reports in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>

#include "scenario/scenario.h"

constexpr int kMaxFrameBytes = 4 + 255;

// A frame of type 'U'..'Z' from the records as they stand; returns its length.
size_t BuildFrame(uint8_t type, uint8_t* out);

// The order in which the frame types follow one another: the status record
// rides on U..X, so every frame but Y and Z brings the display a new status.
extern const uint8_t kFrameCycle[10];

// Panel reports as the display sends them: two bytes each.
struct PanelState {
  int position = -1;        // switch 0..4, -1 before the first full report
  bool keys[4] = {};        // F1..F4 held
  uint8_t last[2] = {};     // the last report's bytes
  bool any = false;         // a report came
};

// Feeds received bytes; each decoded report is printed as a line to `out`
// (or nothing when null) and updates `state`.
void DecodeReports(const uint8_t* bytes, size_t n, PanelState* state, FILE* out);

// The two LCD lines that show what the simulator last received.
void ShowPanelOnLcd(const PanelState& state);

// Plays scenarios in real time.
struct Player {
  const Scenario* scenarios;
  int count;
  int scenario = 0, step = 0;
  double step_start = 0;
  int32_t move_from[kMaxAssignments];
  bool started = false;
  bool finished = false;
};

// Brings the records to the state of the moment `now` (seconds); returns false
// while the line is to stay silent.
bool Advance(Player* p, double now, bool key_held, bool loop);

// Checks that `path` is a capture of the line (docs/capture-format.md); false
// with the reason in `why`.
bool CheckCapture(const char* path, char* why, size_t cap);

// Plays the received direction of the capture `path` on the line `fd` with its
// timing, `speed` times as fast, from its first record: a capture of the
// display's start lines its first report up with the display's first report
// now; a file begun by rotation starts once the display's start-up reports
// are over, and those are not compared. Prints the display's reports beside
// the captured ones, then a summary; periodic full reports are counted, not
// compared, where the display's clock cannot line up with the capture's (at
// another speed, or after a rotation). Ends early when `stop` is set. The exit
// status: 0, 1 when the file cannot be read, 3 when the reports differ, 4 when
// the capture is damaged (told on standard error, with where).
int Replay(int fd, const char* path, double speed, bool quiet, volatile sig_atomic_t* stop);
