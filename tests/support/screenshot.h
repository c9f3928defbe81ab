// The picture of an F5 screenshot (SCR_xx.BMP), read with a real BMP decoder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The 320 x 240 picture inside the screenshot's 4-pixel margin, row by row, as
// 0xRRGGBB with the 6-bit levels expanded like the window's; empty when the
// file is not a 328 x 248 picture.
std::vector<uint32_t> ScreenshotPicture(const std::string& bmp);

// The cw x ch rectangle at (x0, y0) of a picture w pixels wide, row by row.
std::vector<uint32_t> Crop(const std::vector<uint32_t>& p, int w, int x0, int y0, int cw, int ch);
