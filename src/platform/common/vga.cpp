#include "platform/common/vga.h"

#include "platform/display.h"

void VgaDefaultDac(uint8_t dac[256][3]) {
  for (int e = 0; e < 256; ++e) {
    int hi = e < 64 ? 42 : 0, lo = e < 64 ? 21 : 0;
    dac[e][0] = static_cast<uint8_t>((e & 4 ? hi : 0) + (e & 32 ? lo : 0));
    dac[e][1] = static_cast<uint8_t>((e & 2 ? hi : 0) + (e & 16 ? lo : 0));
    dac[e][2] = static_cast<uint8_t>((e & 1 ? hi : 0) + (e & 8 ? lo : 0));
  }
}

void VgaConvert(const uint32_t* cells, const uint8_t dac[256][3], bool blank, uint8_t* index,
                uint32_t* rgb) {
  uint32_t colour[16];
  for (int k = 0; k < 16; ++k) {
    const uint8_t* e = dac[kAttributeEntry[k]];
    colour[k] = blank ? 0 : static_cast<uint32_t>(VgaLevel8(e[0])) << 16 |
                                static_cast<uint32_t>(VgaLevel8(e[1])) << 8 | VgaLevel8(e[2]);
  }
  for (int a = 0; a < kScreenCells; ++a) {
    uint32_t v = cells[a];
    for (int k = 0; k < 8; ++k) {
      int bit = 7 - k;
      int c = (v >> bit & 1) | (v >> (8 + bit) & 1) << 1 | (v >> (16 + bit) & 1) << 2 |
              (v >> (24 + bit) & 1) << 3;
      int px = a * 8 + k;
      if (index) index[px] = static_cast<uint8_t>(c);
      rgb[px] = colour[c];
    }
  }
}
