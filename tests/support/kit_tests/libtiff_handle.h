#pragma once

#include <tiffio.h>

#include <filesystem>
#include <memory>

namespace test_support {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

inline TiffHandle open_with_libtiff(const std::filesystem::path& path) {
  return TiffHandle(TIFFOpen(path.c_str(), "r"));
}

// Reads a private tag that libtiff keeps as a counted array.
template <typename T>
std::vector<T> counted_field(TIFF* tif, uint32_t tag) {
  uint32_t count = 0;
  T* values = nullptr;
  if (TIFFGetField(tif, tag, &count, &values) != 1 || values == nullptr) return {};
  return std::vector<T>(values, values + count);
}

}  // namespace test_support
