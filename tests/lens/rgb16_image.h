/*
 * Holds the pixels of a small test picture and lends them to the code under test as an
 * ImageBuffer.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/imaging/image_buffer.h"

// A packed interleaved 16-bit RGB image for the lens tests.
struct Rgb16Image {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint16_t> samples;

  Rgb16Image(int64_t w, int64_t h, uint16_t fill = 0)
      : width(w), height(h), samples(static_cast<size_t>(w * h * 3), fill) {}
  // Every sample from `value(row, col, plane)`.
  Rgb16Image(int64_t w, int64_t h, const std::function<uint16_t(int64_t, int64_t, int)>& value)
      : Rgb16Image(w, h) {
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x)
        for (int p = 0; p < 3; ++p) at(y, x, p) = value(y, x, p);
  }

  uint16_t& at(int64_t row, int64_t col, int plane) {
    // With width 64, row 1, column 2, plane 1 is sample (64 + 2) x 3 + 1 = 199.
    return samples[static_cast<size_t>((row * width + col) * 3 + plane)];
  }
  uint16_t at(int64_t row, int64_t col, int plane) const {
    return samples[static_cast<size_t>((row * width + col) * 3 + plane)];
  }
  // A view, not a copy: it is valid only while `samples` lives and is not reallocated. The stride
  // is in bytes, three samples of two bytes per pixel.
  ImageBuffer buffer() { return {samples.data(), height, width, width * 6}; }
};
