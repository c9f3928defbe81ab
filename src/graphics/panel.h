// The operator-panel pictures: rows of planar cells, 8 pixels each, written
// straight onto the screen (value c of row r to base + r * 80 + c).
#pragma once
#include <cstdint>

constexpr int kKeyRows = 49, kKeyCells = 6;       // 48 x 49 pixels
constexpr int kSwitchRows = 29, kSwitchCells = 10; // 80 x 29 pixels
constexpr int kPlateRows = 136, kPlateCells = 20;  // 160 x 136 pixels
constexpr uint16_t kKeyBase[4] = {10126, 14926, 19726, 24526};
constexpr uint16_t kSwitchBase = 18781;
constexpr uint16_t kPlateBase = 14536;

using KeyPicture = uint32_t[kKeyRows][kKeyCells];
using SwitchPicture = uint32_t[kSwitchRows][kSwitchCells];

extern const KeyPicture* const FKP[4][2];    // [key 0..3][0 released, 1 pressed]
extern const SwitchPicture* const FSP[5];    // [position 0..4]
extern const uint32_t FnSw[kPlateRows][kPlateCells];

// What DispPnl last drew (-1 at start: the first call draws everything).
extern int16_t Fn1F, Fn2F, Fn3F, Fn4F, FnSwF;
