// The program's control flow: command line, start-up, the main loop, shutdown.
#include "core/app.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/cli.h"
#include "core/fileio.h"
#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "input/kbd.h"
#include "link/com.h"
#include "mqtt/mqtt.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/tick.h"
#include "platform/wait.h"
#include "platform/windowlost.h"
#include "remote/remote.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "web/web.h"

namespace {
constexpr char kBadParameter[] = "\r\nBad parameter ...\n";
constexpr char kNoMemory[] = "Malo pameti\n";

enum KeyCode { kRight = 77, kLeft = 75, kF5 = 63, kEsc = 27 };

// What the last pass saw: the receiver's frame count, and whether a pass is
// owed anyway (the first one draws the start-up screen).
uint32_t frames_seen;
bool pass_owed;

// The switch position is saved once it has rested this long after a move, so
// that a power cut does not lose it and a few quick moves write the file once.
constexpr int kSaveSettleTicks = 36;   // about 2 s
int save_settle;                        // ticks still to rest; 0: no save waiting
bool save_due;
uint8_t saved_prep;                     // the position the file holds
TickHandler OldTickHandler;

void SettleTick() {
  if (save_settle > 0 && --save_settle == 0) save_due = true;
  if (OldTickHandler) OldTickHandler();
}

// Each move starts the rest again; a key that leaves the switch where it is
// is no move.
void SwitchMoved(uint8_t before) {
  if (Prep != before) save_settle = kSaveSettleTicks;
}

void SaveSettings() {
  save_settle = 0;
  save_due = false;
  SaveCfg();
  saved_prep = Prep;
}

// Moves that end where the file already is write nothing.
void SaveIfSettled() {
  if (!save_due) return;
  save_due = false;
  if (Prep != saved_prep) SaveSettings();
}
// A pass is made for what can change a report or the picture: a good frame,
// a tick that is not quiet (tick.h), a key, pointer or window event, a report
// still due, a save whose rest is over, a typed key not yet handled, a quit.
// Bytes that complete no frame only feed the receiver, quiet ticks only run
// the tick handler.
bool PassCalledFor(bool events) {
  return events || pass_owed || save_due || ComFrames != frames_seen || ReportDue() || KbdHit() ||
         QuitRequested();
}

// The ticks the loop may sleep through: the link's counters say when one
// will matter, and the blink phase matters only to a picture that shows it.
// A save waiting makes the tick that ends its rest call for a pass.
int QuietTicks() {
  int quiet = ComQuietTicks(BlinkLooked);
  return save_settle > 0 && save_settle - 1 < quiet ? save_settle - 1 : quiet;
}

// Delivers what arrived, and sleeps on until something calls for a pass.
void TakeIn() {
  bool events = ServiceInterrupts();
  while (!PassCalledFor(events)) {
    WaitForEvents();
    events = ServiceInterrupts();
  }
  frames_seen = ComFrames;
  pass_owed = false;
}
}  // namespace

// The argument is read as a decimal number from its beginning: leading blanks
// and a sign are taken, trailing characters ignored. Two or more arguments are
// not looked at.
int ParsePort(int argc, const char* const* argv) {
  if (argc != 2) return 1;
  const char* a = argv[1];
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(a, &end, 10);
  if (end == a || errno == ERANGE) return 0;
  return v == 1 || v == 2 ? static_cast<int>(v) : 0;
}

int AppStart(int argc, const char* const* argv) {
  if (AnswerInfoArgument(argc, argv)) return 0;
  int port = ParsePort(argc, argv);
  if (port == 0) {
    ConsoleOut(kBadParameter, sizeof kBadParameter - 1);
    return 1;
  }
  LoadCfg();
  saved_prep = Prep;
  save_settle = 0;
  save_due = false;
  // Before the window opens, so that the remote and web views see every picture.
  RemoteStart();
  WebStart();
  DisplaySetLostHandler(SaveCfg);   // a lost window system ends the program with the settings saved
  if (InitGraph() != 0) {
    WebStop();
    RemoteStop();
    ConsoleOut(kNoMemory, sizeof kNoMemory - 1);
    return 2;
  }
  InitCOM(port);
  OldTickHandler = TickSetHandler(SettleTick);
  TickSetQuiet(QuietTicks);
  InitKbd();
  InitScr();
  MqttStart();
  pass_owed = true;
  return -1;
}

// One pass of the loop. What arrived since the last pass (bytes, ticks, keys)
// is delivered first, the way the interrupts would have delivered it; bytes
// that complete no frame are taken in without a pass.
bool AppPass() {
  TakeIn();
  DispPnl(Fn1, Fn2, Fn3, Fn4, Prep);
  SendSts();
  RecvSts(LEN);
  ScreenPass();
  PresentScreen();
  MqttPass();
  SaveIfSettled();
  if (!KbdHit()) {
    // A closed window or a signal ends the loop like Esc, once the keys typed
    // before it are handled.
    if (QuitRequested()) return false;
    // Nothing to act on: sleep until something arrives, unless a report is
    // still waiting to go out (one per pass).
    if (!ReportDue()) WaitForEvents();
    return true;
  }
  int key = KbdRead();
  if (key == 0) key = KbdRead();
  uint8_t before = Prep;
  switch (key) {
    case kRight:
      if (Prep < 4) ++Prep;
      SwitchMoved(before);
      break;
    case kLeft:
      if (Prep > 0) --Prep;
      SwitchMoved(before);
      break;
    case kF5:
      if (SaveBMP()) MqttScreenshot();
      break;
    case kEsc:
      return false;
    default:
      break;
  }
  return true;
}

// The settings are saved first, so that nothing the extras do on the way out
// can lose them.
void AppStop() {
  SaveSettings();
  MqttStop();
  CloseKbd();
  TickSetQuiet(nullptr);
  TickSetHandler(OldTickHandler);
  OldTickHandler = nullptr;
  CloseCOM();
  WebStop();
  RemoteStop();
  CloseGraph();
}

int AppMain(int argc, const char* const* argv) {
  int status = AppStart(argc, argv);
  if (status >= 0) return status;
  while (AppPass()) {
  }
  AppStop();
  return 0;
}
