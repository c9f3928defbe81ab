// The two ways of scaling the panel by a fraction, side by side on a screen of
// digits and Czech text, as PNG files of the band the panel view shows, fitted
// to a window of W x H (default 1024 x 768, 1.6 times):
//
//   OUT-nearest.png: each screen pixel a block of whole window pixels, the
//     remainder spread evenly (what the display draws);
//   OUT-smooth.png: each window pixel the area-weighted mean of the screen
//     pixels under it, the same as a large whole pre-scale followed by a
//     smooth step down, so that every edge blends over less than one pixel;
//   OUT-detail.png: digits and Czech text of both (nearest left, smooth
//     right), each window pixel enlarged to 3 x 3 to be seen.
//
//   scalecompare [OUT [W H]]     (default docs/scaling)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/band.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "platform/common/region.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "png/png.h"
#include "ui/kamenicky.h"

namespace {
constexpr uint8_t kBlack = 0, kDarkBlue = 2, kWhite = 15;

// Values as the screens show them and operator texts with every kind of
// Czech accent, in the picture window.
void DrawSample() {
  ClrScr(kWhite);
  Text(8, 6, "0123456789", LARGE, kBlack);
  Text(8, 34, "-123.456  X 45.100", LARGE, kDarkBlue);
  Text(8, 64, "0123456789  +0.005  F1 300", SMALL, kBlack);
  Text(8, 82, "Příliš žluťoučký kůň úpěl"_k, SMALL, kBlack);
  Text(8, 98, "ďábelské ódy."_k, SMALL, kBlack);
  Text(8, 118, "ČEKÁNÍ NA ŘÍDICÍ SYSTÉM"_k, SMALL, kDarkBlue);
  Text(8, 136, "Obrazovka není aktualizována"_k, SMALL, kBlack);
  Text(8, 154, "Konec hrubování, jiskření 3 s"_k, SMALL, kBlack);
  Text(8, 180, "Z 230.000  X 20.000"_k, LARGE, kBlack);
  Refresh();
}

uint32_t Channel(uint32_t rgb, int shift) { return rgb >> shift & 0xFF; }

// The band of `screen`, w x h, nearest neighbour through the display's blocks.
std::vector<uint32_t> Nearest(const uint32_t* screen, const Placement& p) {
  const ScreenRect& s = p.source;
  std::vector<uint32_t> out(static_cast<size_t>(p.w) * p.h);
  for (int j = 0; j < p.h; ++j)
    for (int i = 0; i < p.w; ++i)
      out[static_cast<size_t>(j) * p.w + i] =
          screen[(s.y + BlockAt(j, s.h, p.h)) * kScreenWidth + s.x + BlockAt(i, s.w, p.w)];
  return out;
}

// Along one axis, window pixel i of d covers the source from i n / d to
// (i + 1) n / d: less than one source pixel long, so parts of two at most,
// weighed by how much of each it covers (in d-ths of a source pixel; the two
// weights add up to n).
struct Cover {
  int first;
  int w0, w1;   // of pixels first and first + 1, out of n
};
Cover CoverOf(int i, int n, int d) {
  const long long a = static_cast<long long>(i) * n, b = static_cast<long long>(i + 1) * n;   // in 1/d
  const int first = static_cast<int>(a / d);
  const long long split = static_cast<long long>(first + 1) * d;
  if (b <= split) return {first, n, 0};
  return {first, static_cast<int>(split - a), static_cast<int>(b - split)};
}

std::vector<uint32_t> Smooth(const uint32_t* screen, const Placement& p) {
  const ScreenRect& s = p.source;
  std::vector<uint32_t> out(static_cast<size_t>(p.w) * p.h);
  for (int j = 0; j < p.h; ++j) {
    const Cover cy = CoverOf(j, s.h, p.h);
    for (int i = 0; i < p.w; ++i) {
      const Cover cx = CoverOf(i, s.w, p.w);
      uint32_t px = 0;
      for (int shift : {16, 8, 0}) {
        long long sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const long long w = static_cast<long long>(dy ? cy.w1 : cy.w0) * (dx ? cx.w1 : cx.w0);
            if (w == 0) continue;
            sum += w * Channel(screen[(s.y + cy.first + dy) * kScreenWidth + s.x + cx.first + dx], shift);
          }
        const long long total = static_cast<long long>(s.w) * s.h;
        px |= static_cast<uint32_t>((sum + total / 2) / total) << shift;
      }
      out[static_cast<size_t>(j) * p.w + i] = px;
    }
  }
  return out;
}
// A part of each picture (at 1024 x 768: the small digits and the first
// Czech lines), side by side with a grey gap, every pixel kZoom x kZoom.
constexpr int kZoom = 3, kDetailX = 30, kDetailY = 122, kDetailW = 250, kDetailH = 130, kGap = 4;
constexpr uint32_t kGapGrey = 0x808080;
std::vector<uint32_t> Detail(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w) {
  const int out_w = kZoom * (2 * kDetailW + kGap);
  std::vector<uint32_t> out(static_cast<size_t>(out_w) * kZoom * kDetailH, kGapGrey);
  for (int y = 0; y < kZoom * kDetailH; ++y)
    for (int x = 0; x < kZoom * kDetailW; ++x) {
      const size_t from = static_cast<size_t>(kDetailY + y / kZoom) * w + kDetailX + x / kZoom;
      out[static_cast<size_t>(y) * out_w + x] = a[from];
      out[static_cast<size_t>(y) * out_w + x + kZoom * (kDetailW + kGap)] = b[from];
    }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "docs/scaling";
  const int w = argc > 3 ? std::atoi(argv[2]) : 1024, h = argc > 3 ? std::atoi(argv[3]) : 768;
  if (w < kDrawnBand.w || h < kDrawnBand.h) {
    std::fprintf(stderr, "scalecompare: the window must hold %d x %d\n", kDrawnBand.w, kDrawnBand.h);
    return 1;
  }
  HeadlessReset();
  if (InitGraph() != 0) {
    std::fprintf(stderr, "scalecompare: the display did not open\n");
    return 1;
  }
  DispPnl(0, 1, 0, 0, 3);
  DrawSample();
  PresentScreen();
  const Placement p = PlaceView(w, h, {kDrawnBand, true});
  const std::vector<uint32_t> nearest = Nearest(HeadlessFrameRgb(), p);
  const std::vector<uint32_t> smooth = Smooth(HeadlessFrameRgb(), p);
  CloseGraph();
  for (const auto& [name, pixels] : {std::pair{"-nearest.png", &nearest}, std::pair{"-smooth.png", &smooth}})
    if (!WritePng(out + name, p.w, p.h, pixels->data())) {
      std::fprintf(stderr, "scalecompare: cannot write %s%s\n", out.c_str(), name);
      return 1;
    }
  if (p.w < kDetailX + kDetailW || p.h < kDetailY + kDetailH) {
    std::fprintf(stderr, "scalecompare: the window is too small for the detail\n");
    return 1;
  }
  const std::vector<uint32_t> detail = Detail(nearest, smooth, p.w);
  if (!WritePng(out + "-detail.png", kZoom * (2 * kDetailW + kGap), kZoom * kDetailH, detail.data())) {
    std::fprintf(stderr, "scalecompare: cannot write %s-detail.png\n", out.c_str());
    return 1;
  }
  std::printf("%d x %d band from the 640 x 272 of the screen: %s-{nearest,smooth,detail}.png\n",
              p.w, p.h, out.c_str());
  return 0;
}
