// The outputs the display service shows the screen on: the SDL window (a
// desktop's, or SDL's own console driver) and the graphics card itself through
// KMS. M74CLCD_DISPLAY chooses: window, kms, or auto (the default): the
// window where a desktop is (DISPLAY or WAYLAND_DISPLAY set) or an SDL
// driver was asked for by name (SDL_VIDEODRIVER), else the card when it has
// a connected output, else the window.
//
// The display service keeps the screen (mode, palette, the cells presented
// and their colour indices) and hands each output the picture to show.
#pragma once
#include <cstdint>

struct ScreenRect;
struct pollfd;

constexpr int kWhyBytes = 200;   // the longest reason an output gives for not opening

struct Output {
  const char* name;
  // Opens the output for the graphics mode; false when it cannot be had, the
  // reason (one phrase, from the step that failed) in `why`.
  bool (*open)(char why[kWhyBytes]);
  void (*close)();
  // The picture as 640 x 480 colour indices and 0xRRGGBB values (filled only
  // where wants_rgb says so), the colour of each index, and the rectangles
  // that changed since the last call; `whole`: all of it is shown anew.
  void (*show)(const uint8_t* index, const uint32_t* rgb, const uint32_t colour[16],
               const ScreenRect* rects, int n, bool whole);
  bool (*wants_rgb)();
  // Events: delivers what arrived (true when anything did); `readable`: the
  // wait saw one of the output's descriptors ready, or no wait came before.
  bool (*service)(bool readable);
  // Whether events wait that no descriptor will announce.
  bool (*pending)();
  // The descriptors to sleep on (at most `cap`; how many), and after the
  // poll whether they call for the service (what only wakes is read away).
  int (*fds)(pollfd* fds, int cap);
  bool (*woken)(const pollfd* fds, int n);
  // True when nothing can be slept on but events may still come.
  bool (*needs_polling)();
};

extern const Output kWindowOutput;   // sdl/window.cpp
extern const Output kKmsOutput;      // kms/card.cpp

// The output M74CLCD_DISPLAY asks for (null: auto), read as the graphics mode
// is entered; a value that is no choice is reported and auto taken.
enum class OutputChoice : uint8_t { kAuto, kWindow, kKms };
OutputChoice OutputChosen();

// Whether the card has a connected output, asked without taking it (auto).
bool KmsOutputConnected();

// M74CLCD_REQUIRE_WINDOW=1: a display without its output is no use (the
// console service); the program ends rather than run on unseen.
bool OutputRequired();
