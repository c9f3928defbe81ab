// Writes the screen after start-up as a PNG: the panel with F2 held and the
// switch at position 3, and the logo in the picture window.
//
//   panelshot [out.png]     (default panel.png)
#include <cstdio>

#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "png/png.h"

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
  bool ok = WritePng(out, kScreenWidth, kScreenHeight, HeadlessFrameRgb());
  CloseGraph();
  if (!ok) {
    std::fprintf(stderr, "panelshot: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
