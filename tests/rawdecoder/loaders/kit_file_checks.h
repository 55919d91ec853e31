#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

// The checks every kit-made raw file goes through: it opens, identification chooses the
// expected loader, the loader gives back the samples the file was made of (and LibRaw's
// unpacker the same, where it reads such files); cut in the middle of its raw data, the file
// still opens but its load fails with the loader's data error, never a partly black picture
// reported as loaded.
namespace loader_tests {

inline void expect_kit_file_decodes(const std::vector<uint8_t>& bytes, const std::string& suffix,
                                    LoadRawFn loader, const std::vector<uint16_t>& expected,
                                    int width, int height, bool compare_with_libraw) {
  const test_support::TempFile file(bytes, suffix);
  IdentifiedDng raw(file.path());
  ASSERT_TRUE(raw.opened());
  ASSERT_EQ(raw->load_raw, loader);
  ASSERT_TRUE(raw.load(raw->load_raw));
  ASSERT_EQ(raw->error_code, 0);
  EXPECT_EQ(raw.cfa(), expected);
  if (!compare_with_libraw) return;
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, width);
  ASSERT_EQ(libraw.height, height);
  EXPECT_TRUE(libraw.samples == expected);
}

inline void expect_cut_kit_file_fails(std::vector<uint8_t> bytes, const std::string& suffix) {
  EXPECT_EQ(error_when_cut_at_half(std::move(bytes), suffix), std::optional(kLoaderDataError));
}

}  // namespace loader_tests
