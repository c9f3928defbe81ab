// Writes the screen after start-up as a PNG: the panel with F2 held and the
// switch at position 3, and the logo in the picture window.
//
//   panelshot [out.png]     (default panel.png)
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/display.h"
#include "platform/headless/headless.h"

namespace {

bool WritePng(const char* path, const uint32_t* rgb) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
  for (size_t i = 0; i < static_cast<size_t>(kScreenWidth) * kScreenHeight; ++i) {
    bytes[3 * i] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "panel.png";
  HeadlessReset();
  if (InitGraph() != 0) {
    std::fprintf(stderr, "panelshot: the display did not open\n");
    return 1;
  }
  DispPnl(0, 1, 0, 0, 3);
  ClrScr(14);
  Logo(7, 22, LOGO);
  Refresh();
  PresentScreen();
  bool ok = WritePng(out, HeadlessFrameRgb());
  CloseGraph();
  if (!ok) {
    std::fprintf(stderr, "panelshot: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
