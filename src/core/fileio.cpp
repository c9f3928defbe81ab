// The settings file and the screenshots.
#include "core/fileio.h"

#include <cstdio>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/files.h"

namespace {
constexpr char kCfgName[] = "M74CLCD.CFG";
// Every screenshot is written through this one name, whatever the mode.
constexpr char kBmpTemp[] = "SCR.BMP.tmp";

// The screenshot: screen x 12..339, rows 363 up to 116 (bottom-up), 4 bits a pixel.
constexpr int kBmpLeft = 12, kBmpTop = 116, kBmpBottom = 363;
constexpr int kBmpWidth = 328, kBmpHeight = 248, kBmpRowBytes = 164;

constexpr uint8_t BMPhdr[54] = {
    'B', 'M', 0x56, 0x9F, 0, 0,   // file size 40790
    0, 0, 0, 0,                   // reserved
    118, 0, 0, 0,                 // pixel data at 54 + 64
    40, 0, 0, 0,                  // information-header size
    0x48, 0x01, 0, 0,             // width 328
    0xF8, 0, 0, 0,                // height 248, bottom row first
    1, 0,                         // planes
    4, 0,                         // bits per pixel
    0, 0, 0, 0,                   // no compression
    0xE0, 0x9E, 0, 0,             // pixel data 40672 = 164 x 248
    0xC4, 0x0E, 0, 0,             // 3780 pixels per metre
    0xC4, 0x0E, 0, 0,
    0, 0, 0, 0,                   // all 16 colours
    0, 0, 0, 0,
};
static_assert(54 + 64 + kBmpRowBytes * kBmpHeight == 40790);
static_assert(kBmpRowBytes * 2 == kBmpWidth && kBmpBottom - kBmpTop + 1 == kBmpHeight && kBmpLeft % 2 == 0);

uint8_t BMProw[kBmpRowBytes];

}  // namespace

void LoadCfg() {
  uint8_t b = 0;
  if (FileRead(kCfgName, &b, 1) == 1 && b <= 4) Prep = b;
}

void SaveCfg() {
  FileWriter w;
  if (!FileCreate(w, kCfgName)) return;
  FileWrite(w, &Prep, 1);
  FileCommit(w);
}

bool SaveBMP() {
  char name[16];
  std::snprintf(name, sizeof name, "SCR_%02X.BMP", DATA3.REZIM);
  FileWriter w;
  if (!FileCreate(w, name, kBmpTemp)) return false;
  FileWrite(w, BMPhdr, sizeof BMPhdr);
  for (int c = 0; c < 16; ++c) {
    const uint8_t entry[4] = {static_cast<uint8_t>(PALETTE[c][2] * 4),
                              static_cast<uint8_t>(PALETTE[c][1] * 4),
                              static_cast<uint8_t>(PALETTE[c][0] * 4), 0};
    FileWrite(w, entry, sizeof entry);
  }
  for (int y = kBmpBottom; y >= kBmpTop; --y) {
    GetPixelPairs_(kBmpLeft, static_cast<uint16_t>(y), kBmpWidth, BMProw);
    FileWrite(w, BMProw, sizeof BMProw);
  }
  return FileCommit(w);
}
