/*
 * Converts between packed 0xRRGGBB pixels and PNG files through libpng's simplified API, by way of
 * a temporary buffer of three bytes a pixel. The comparison reads its reference with the same
 * reader that tools can call, then looks for the first unequal pixel. Each mismatch path saves the
 * picture before it returns its message.
 */
#include "png/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool WritePng(const std::string& path, int w, int h, const uint32_t* rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    // The top byte of a pixel is dropped: 0x123456 becomes the bytes 12, 34, 56.
    bytes[3 * i] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
  }
  // A row stride of 0 tells libpng that the rows are packed without padding, as the loop laid them
  // out.
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read, which fills in the file's own format; libpng then converts to
  // RGB, and the buffer size below depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  rgb->resize(static_cast<size_t>(*w) * *h);
  for (size_t i = 0; i < rgb->size(); ++i)
    (*rgb)[i] = static_cast<uint32_t>(bytes[3 * i]) << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2];
  return true;
}

std::string ComparePng(const std::string& reference, int w, int h, const uint32_t* rgb) {
  int rw = 0, rh = 0;
  std::vector<uint32_t> ref;
  std::string err = reference.substr(0, reference.size() - 4) + "_err.png";
  if (!ReadPng(reference, &rw, &rh, &ref)) {
    WritePng(err, w, h, rgb);
    return "cannot read " + reference + "; the picture is in " + err;
  }
  if (rw != w || rh != h) {
    WritePng(err, w, h, rgb);
    return "size " + std::to_string(w) + "x" + std::to_string(h) + " against " + std::to_string(rw) +
           "x" + std::to_string(rh) + "; the picture is in " + err;
  }
  for (int i = 0; i < w * h; ++i) {
    // All 32 bits count, and ReadPng leaves the top byte 0, so the caller's pixels need a zero top
    // byte to match.
    if (ref[i] != rgb[i]) {
      WritePng(err, w, h, rgb);
      char msg[160];
      std::snprintf(msg, sizeof msg, "first difference at (%d, %d): %06X against %06X; the picture is in ",
                    i % w, i / w, rgb[i], ref[i]);
      return msg + err;
    }
  }
  return "";
}
