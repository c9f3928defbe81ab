// PNG files for tests and tools: the screen as a picture, and the comparison of
// a picture with a reference image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes w x h pixels of 0xRRGGBB; false on failure.
bool WritePng(const std::string& path, int w, int h, const uint32_t* rgb);

// Reads a PNG as 0xRRGGBB pixels; false on failure.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* rgb);

// Compares w x h pixels with the reference PNG. On a difference it writes
// `<path without .png>_err.png` (the picture itself) and returns a message that
// names the first differing pixel; on a match an empty string.
std::string ComparePng(const std::string& reference, int w, int h, const uint32_t* rgb);
