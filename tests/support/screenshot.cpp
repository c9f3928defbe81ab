/*
 * Hands the tests a screenshot's pixels: Python rewrites the BMP as a PNG beside it, ReadPng loads
 * that, and the margin is cut off while the channels are widened to 8 bits.
 */
#include "support/screenshot.h"

#include "png/png.h"
#include "support/process.h"

namespace {
const char* const kPython = "/usr/bin/python3";   // Debian's, with PIL
constexpr int kW = 328, kH = 248, kMargin = 4;
}  // namespace

std::vector<uint32_t> ScreenshotPicture(const std::string& bmp) {
  std::string png = bmp + ".png";
  Capture(std::string(kPython) + " -c \"from PIL import Image; Image.open(\\\"" + bmp +
          "\\\").convert(\\\"RGB\\\").save(\\\"" + png + "\\\")\"");
  int w = 0, h = 0;
  std::vector<uint32_t> rgb, out;
  if (!ReadPng(png, &w, &h, &rgb) || w != kW || h != kH) return out;
  for (int y = kMargin; y < kH - kMargin; ++y)
    for (int x = kMargin; x < kW - kMargin; ++x) {
      uint32_t v = rgb[static_cast<size_t>(y) * w + x], e = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // The top two bits fill the low two: 0xFC | 3 gives 0xFF, and 0 stays 0.
        uint32_t c = v >> shift & 0xFF;   // 6-bit level times 4
        e |= (c | c >> 6) << shift;
      }
      out.push_back(e);
    }
  return out;
}

// Indices go unchecked, so the rectangle must lie inside p.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& p, int w, int x0, int y0, int cw, int ch) {
  std::vector<uint32_t> out;
  for (int y = y0; y < y0 + ch; ++y)
    for (int x = x0; x < x0 + cw; ++x) out.push_back(p[static_cast<size_t>(y) * w + x]);
  return out;
}
