// The graphics-controller emulation.
//
// Its display memory has 65536 addresses of one packed value each (8 pixels,
// the leftmost in the top nibble): the first 9600 are the picture, 40 per row,
// kept planar in video memory; the rest are the cells of four banks, address
// a being cell a mod 16384 of bank a div 16384 (bank 0 starts at 9600).
#include "graphics/gcemu.h"

#include <cstddef>
#include <cstdint>

#include "graphics/graphics.h"
#include "platform/memory.h"

uint32_t PxReg;
uint8_t BkgrReg, ColorReg, MaskReg, ModeReg;
uint16_t DPTR, DPTR1;
void* vbuf[kBanks];
uint32_t* VRAM[kBanks];

namespace {
constexpr uint16_t kPictureAddresses = 9600;
constexpr uint16_t kPictureRowAddresses = 40;
constexpr int kSlots = 5;
constexpr uint16_t kSlotSpacing = 10240;   // slot b saves from (b + 1) * 10240
constexpr size_t kBankAlign = 16;

constexpr uint8_t kModeCopy = 0, kModeInvert = 1, kModeExpand = 2, kModeSingle = 3;
constexpr uint8_t kTransparent = 0x80;

template <typename T, int N>
struct Table {
  T v[N];
  constexpr T operator[](int i) const { return v[i]; }
};

// Nibble i is 0xF where bit i of the mask byte is set.
constexpr Table<uint32_t, 256> BitMask = [] {
  Table<uint32_t, 256> t{};
  for (int m = 0; m < 256; ++m)
    for (int i = 0; i < 8; ++i)
      if (m & 1 << i) t.v[m] |= 0xFu << 4 * i;
  return t;
}();

// Colour c in all 8 nibbles.
constexpr Table<uint32_t, 16> ColorMask = [] {
  Table<uint32_t, 16> t{};
  for (int c = 0; c < 16; ++c) t.v[c] = static_cast<uint32_t>(c) * 0x11111111u;
  return t;
}();

// Bit i of a byte to bit 4 * i.
constexpr Table<uint32_t, 256> X1Mask = [] {
  Table<uint32_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & 1 << i) t.v[b] |= 1u << 4 * i;
  return t;
}();

// Bit j of a nibble to bit 8 * j.
constexpr Table<uint32_t, 16> X2Mask = [] {
  Table<uint32_t, 16> t{};
  for (int n = 0; n < 16; ++n)
    for (int j = 0; j < 4; ++j)
      if (n & 1 << j) t.v[n] |= 1u << 8 * j;
  return t;
}();

constexpr uint8_t M3Mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t smask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};   // pixels s..7
constexpr uint8_t emask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};   // pixels 0..e
constexpr Table<Table<uint8_t, 8>, 8> semask = [] {
  Table<Table<uint8_t, 8>, 8> t{};
  for (int s = 0; s < 8; ++s)
    for (int e = 0; e < 8; ++e) t.v[s].v[e] = smask[s] & emask[e];
  return t;
}();

struct Window {
  uint16_t left, right, top, bottom;
};
Window WinXY[kSlots];

inline uint16_t VideoAddress(uint16_t a) {
  return static_cast<uint16_t>(kPictureBase + a / kPictureRowAddresses * kRowCells +
                               a % kPictureRowAddresses);
}

// A bank not reserved reads as 0 and takes nothing.
uint32_t* BankCell(uint16_t a) {
  uint32_t* bank = VRAM[a / kBankCells];
  return bank ? bank + a % kBankCells : nullptr;
}

uint32_t Fetch(uint16_t a) {
  if (a < kPictureAddresses) return X1(Read_(VideoAddress(a)));
  const uint32_t* cell = BankCell(a);
  return cell ? *cell : 0;
}

void Put(uint16_t a, uint32_t packed) {
  if (a < kPictureAddresses) return Write_(VideoAddress(a), X2(packed));
  if (uint32_t* cell = BankCell(a)) *cell = packed;
}

// The corners in order, and the pixel mask of each byte column.
struct Rect {
  uint16_t left, right, top, bottom;
};
Rect Ordered(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
  if (right < left) {
    uint16_t t = left;
    left = right;
    right = t;
  }
  if (bottom < top) {
    uint16_t t = top;
    top = bottom;
    bottom = t;
  }
  return {left, right, top, bottom};
}

uint8_t ColumnMask(const Rect& r, int column) {
  int first = r.left / 8, last = r.right / 8;
  if (first == last) return semask[r.left % 8][r.right % 8];
  if (column == first) return smask[r.left % 8];
  if (column == last) return emask[r.right % 8];
  return 0xFF;
}

inline uint16_t RowStart(const Rect& r, int column) {
  return static_cast<uint16_t>(r.top * kPictureRowAddresses + column);
}
}  // namespace

uint32_t X1(uint32_t planar) {
  uint32_t packed = 0;
  for (int p = 0; p < 4; ++p) packed |= X1Mask[planar >> 8 * p & 0xFF] << p;
  return packed;
}

uint32_t X2(uint32_t packed) {
  uint32_t planar = 0;
  for (int i = 0; i < 8; ++i) planar |= X2Mask[packed >> 4 * i & 0xF] << i;
  return planar;
}

uint8_t Rotator(uint8_t d) {
  unsigned n = ModeReg & 7;
  return static_cast<uint8_t>((d >> n | d << (8 - n)) & 0xFF);
}

void Read() { PxReg = Fetch(DPTR1); }

namespace {
// Modes 2 and 3 paint the pixels of a data byte in the colour and the others
// in the background colour, or leave them when the background is transparent.
uint32_t Expand(uint32_t old, uint8_t bits) {
  uint32_t selected = BitMask[bits];
  uint32_t fill = (ColorMask[ColorReg & 15] & selected) | (ColorMask[BkgrReg & 15] & ~selected);
  uint8_t m = static_cast<uint8_t>((bits | (BkgrReg & kTransparent ? 0 : 0xFF)) & MaskReg);
  return (fill & BitMask[m]) | (old & ~BitMask[m]);
}
}  // namespace

void Write(uint8_t d) {
  uint32_t old = Fetch(DPTR);
  uint32_t enabled = BitMask[MaskReg], next = old;
  switch (ModeReg >> 4 & 3) {
    case kModeCopy: next = (PxReg & enabled) | (old & ~enabled); break;
    case kModeInvert: next = old ^ (ColorMask[ColorReg & 15] & enabled); break;
    case kModeExpand: next = Expand(old, Rotator(d)); break;
    case kModeSingle: next = Expand(old, M3Mask[d & 7]); break;
  }
  Put(DPTR, next);
}

void XorWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t mask) {
  Rect r = Ordered(left, top, right, bottom);
  ModeReg = kModeInvert << 4;
  ColorReg = mask;
  for (int col = r.left / 8; col <= r.right / 8; ++col) {
    MaskReg = ColumnMask(r, col);
    DPTR = RowStart(r, col);
    for (int y = r.top; y <= r.bottom; ++y, DPTR = static_cast<uint16_t>(DPTR + kPictureRowAddresses))
      Write(0);
  }
}

void SaveWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t buf) {
  if (buf >= kSlots) return;
  Rect r = Ordered(left, top, right, bottom);
  WinXY[buf] = {r.left, r.right, r.top, r.bottom};
  DPTR = static_cast<uint16_t>((buf + 1) * kSlotSpacing);
  ModeReg = kModeCopy;
  MaskReg = 0xFF;
  for (int col = r.left / 8; col <= r.right / 8; ++col) {
    DPTR1 = RowStart(r, col);
    for (int y = r.top; y <= r.bottom; ++y) {
      Read();
      DPTR1 = static_cast<uint16_t>(DPTR1 + kPictureRowAddresses);
      Write(0);
      ++DPTR;
    }
  }
}

void RestoreWin(uint8_t buf) {
  if (buf >= kSlots) return;
  const Window& w = WinXY[buf];
  Rect r = {w.left, w.right, w.top, w.bottom};
  DPTR1 = static_cast<uint16_t>((buf + 1) * kSlotSpacing);
  ModeReg = kModeCopy;
  for (int col = r.left / 8; col <= r.right / 8; ++col) {
    MaskReg = ColumnMask(r, col);
    DPTR = RowStart(r, col);
    for (int y = r.top; y <= r.bottom; ++y) {
      Read();
      ++DPTR1;
      Write(0);
      DPTR = static_cast<uint16_t>(DPTR + kPictureRowAddresses);
    }
  }
}

// Each bank begins at the first 16-byte boundary of its block.
int InitGC() {
  for (int i = 0; i < kBanks; ++i) {
    vbuf[i] = MemAlloc(kBankBlockBytes);
    if (vbuf[i] == nullptr) {
      CloseGC();
      return 1;
    }
    auto* bytes = static_cast<uint8_t*>(vbuf[i]);
    size_t skip = (kBankAlign - reinterpret_cast<uintptr_t>(bytes) % kBankAlign) % kBankAlign;
    VRAM[i] = reinterpret_cast<uint32_t*>(bytes + skip);
  }
  return 0;
}

void CloseGC() {
  for (int i = 0; i < kBanks; ++i) {
    if (vbuf[i] != nullptr) MemFree(vbuf[i]);
    vbuf[i] = nullptr;
    VRAM[i] = nullptr;
  }
}
