// The graphics-controller emulation: registers, a 65536-address display
// memory (the picture's 9600 cells, then four banks) and the rectangle
// operations built on its write cycles.
#pragma once
#include <cstdint>

extern uint32_t PxReg;
extern uint8_t BkgrReg, ColorReg, MaskReg, ModeReg;
extern uint16_t DPTR, DPTR1;

// The four banks of 16384 cells, reserved by InitGC while the display is open.
constexpr int kBanks = 4;
constexpr int kBankCells = 16384;
constexpr int kBankBlockBytes = 65600;
extern void* vbuf[kBanks];
extern uint32_t* VRAM[kBanks];

int InitGC();    // 0, or 1 when memory ran out (nothing is then kept)
void CloseGC();

void Read();
void Write(uint8_t d);
uint8_t Rotator(uint8_t d);
uint32_t X1(uint32_t planar);
uint32_t X2(uint32_t packed);

void XorWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t mask);
void SaveWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t buf);
void RestoreWin(uint8_t buf);
