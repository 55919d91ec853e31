/*
 * Runs DNG opcode lists over 16-bit image buffers and checks the resulting samples.
 * OpcodeListWriter builds the bytes of a list, which go to the CFA or RGB entry together with an
 * area, black and white levels and a list number; for lists 2 and 3 the samples are first rescaled
 * from black..white to 0..65535. Small buffers are checked against values worked out by hand.
 * Larger ones compare two routes to the same result: one thread against eight, or a whole list
 * against its opcodes applied singly.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_opcode.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"
#include "tests/platform/dng/dng_test_files.h"

namespace {

using dng_test::OpcodeListWriter;

// Owns the samples and a view that points into them. A copy's view would still point at the
// source's samples, so buffers are passed by reference.
struct Buffer {
  Buffer(int64_t rows, int64_t cols, uint32_t spp, uint16_t value)
      : samples(static_cast<size_t>(rows * cols * spp), value),
        image{samples.data(), rows, cols, cols * spp * 2} {}
  // Samples per pixel are recovered from the row pitch, which works because rows have no padding.
  // For 5 columns of 3 planes the pitch is 30 bytes, and 30 / 2 / 5 = 3, so at(1, 2, 1) is sample
  // (1 * 5 + 2) * 3 + 1 = 22.
  uint16_t& at(int64_t r, int64_t c, uint32_t p = 0) {
    return samples[static_cast<size_t>((r * image.width + c) * (image.row_bytes / 2 / image.width) +
                                       p)];
  }
  // Must stay declared before image, whose initialiser takes the address of these samples; members
  // are initialised in declaration order.
  std::vector<uint16_t> samples;
  ImageBuffer image;
};

// Adds 0.5 (on the 0..1 scale) to every sample of the area.
std::vector<uint8_t> add_half(uint32_t rows, uint32_t cols, uint32_t planes = 1) {
  OpcodeListWriter w;
  // The opcode holds one delta for each row of its area, so the count written here must match the
  // number of floats that follow.
  w.begin(dngOpcode_DeltaPerRow).put_area(0, 0, rows, cols, 0, planes).put_u32(rows);
  for (uint32_t r = 0; r < rows; ++r) w.put_f32(0.5f);
  return w.bytes();
}

DngOpcodeStatus apply_cfa(Buffer& b, int32_t top, int32_t left, int32_t bottom, int32_t right,
                          uint16_t black, uint16_t white, const std::vector<uint8_t>& list,
                          uint32_t number) {
  return dng_apply_opcodes_cfa(b.image, top, left, bottom, right, black, white, list.data(),
                               static_cast<uint32_t>(list.size()), number);
}

// With no opcodes the rescale is left out too, even for lists 2 and 3. Had it run, 3000 would have
// become (3000 - 1024) * 65535 / 15359, about 8431.
TEST(OpcodeLists, EmptyListChangesNothingEvenWithLevels) {
  Buffer b(2, 2, 1, 3000);
  for (uint32_t list : {1u, 2u, 3u}) {
    EXPECT_EQ(dng_apply_opcodes_cfa(b.image, 0, 0, 2, 2, 1024, 16383, nullptr, 0, list),
              kDngOpcodeDone);
    // A valid pointer with length 0 must count as empty just as a null pointer does.
    const uint8_t byte = 0;
    EXPECT_EQ(dng_apply_opcodes_cfa(b.image, 0, 0, 2, 2, 1024, 16383, &byte, 0, list),
              kDngOpcodeDone);
  }
  EXPECT_EQ(b.samples, std::vector<uint16_t>(4, 3000));
}

// The same opcode and sample go through three combinations of list number and levels, so the
// differences in the result come from the rescale alone.
TEST(OpcodeLists, ListOneNeverRescalesListsTwoAndThreeDo) {
  const std::vector<uint8_t> list = add_half(1, 1);
  Buffer one(1, 1, 1, 8704);
  EXPECT_EQ(apply_cfa(one, 0, 0, 1, 1, 1024, 16383, list, 1), kDngOpcodeDone);
  // Half of full scale is 32767.5, so the sum is 41471.5 and is rounded up to 41472.
  EXPECT_EQ(one.samples[0], static_cast<uint16_t>(8704 + 32768));  // 8704 / 65535 + 0.5
  Buffer two(1, 1, 1, 8704);
  EXPECT_EQ(apply_cfa(two, 0, 0, 1, 1, 1024, 16383, list, 2), kDngOpcodeDone);
  EXPECT_EQ(two.samples[0], 65535);  // 32770 after the rescale, then + 0.5 clips
  // Levels 0 and 65535 already span the full range, so list 2 gives the same result here as list
  // 1.
  Buffer full(1, 1, 1, 8704);
  EXPECT_EQ(apply_cfa(full, 0, 0, 1, 1, 0, 65535, list, 2), kDngOpcodeDone);
  EXPECT_EQ(full.samples[0], static_cast<uint16_t>(8704 + 32768));
}

// The scale is 65535 / (16383 - 1024), about 4.267. A sample of 8704 gives 7680 * 4.267, rounded
// to 32770; samples below black clamp to 0 and those above white to 65535.
TEST(Normalize, MapsBlackToZeroAndWhiteToFullRange) {
  Buffer b(1, 5, 1, 0);
  const uint16_t in[] = {0, 1024, 8704, 16383, 20000};
  for (int c = 0; c < 5; ++c) b.at(0, c) = in[c];
  // The area is not used: the whole buffer is rescaled.
  EXPECT_EQ(dng_normalize_cfa(b.image, 0, 0, 0, 0, 1024, 16383), kDngOpcodeDone);
  EXPECT_EQ(b.samples, (std::vector<uint16_t>{0, 0, 32770, 65535, 65535}));
  // One pair of levels serves all three planes.
  Buffer rgb(1, 1, 3, 8704);
  EXPECT_EQ(dng_normalize_rgb(rgb.image, 0, 0, 1, 1, 1024, 16383), kDngOpcodeDone);
  EXPECT_EQ(rgb.samples, std::vector<uint16_t>(3, 32770));
  // Two calls that must change nothing: levels that already span the full range, and equal levels,
  // where white minus black would be a zero divisor.
  Buffer untouched(1, 1, 1, 8704);
  EXPECT_EQ(dng_normalize_cfa(untouched.image, 0, 0, 1, 1, 0, 65535), kDngOpcodeDone);
  EXPECT_EQ(dng_normalize_cfa(untouched.image, 0, 0, 1, 1, 500, 500),
            kDngOpcodeDone);  // no scale to take
  EXPECT_EQ(untouched.samples[0], 8704);
}

// Agreement between thread counts would not reveal an error common to both runs, so the result is
// also checked sample by sample against a table of rescaled values.
TEST(Normalize, OneAndEightThreadsAgree) {
  Buffer one(300, 200, 3, 0), eight(300, 200, 3, 0);
  for (size_t i = 0; i < one.samples.size(); ++i) {
    // The product wraps at 65536. As 7 is odd, any 65536 consecutive indices produce each 16-bit
    // value once, and the 180000 samples therefore cover them all.
    one.samples[i] = eight.samples[i] = static_cast<uint16_t>(i * 7);
  }
  // The rescale works in place, so the inputs must be saved for the lookup at the end.
  const std::vector<uint16_t> before = one.samples;
  {
    dispatch::ScopedCpuCount cpus(1);
    EXPECT_EQ(dng_normalize_rgb(one.image, 0, 0, 300, 200, 1024, 16383), kDngOpcodeDone);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    EXPECT_EQ(dng_normalize_rgb(eight.image, 0, 0, 300, 200, 1024, 16383), kDngOpcodeDone);
  }
  EXPECT_EQ(one.samples, eight.samples);
  // Every sample rescaled once, as a lone sample of its value would be.
  Buffer every_value(1, 65536, 1, 0);
  // Once rescaled, entry v holds the result for input v, which turns this buffer into a lookup
  // table. A sample that was skipped or rescaled twice in a threaded run would differ from its
  // entry.
  for (uint32_t v = 0; v < 65536; ++v) every_value.samples[v] = static_cast<uint16_t>(v);
  EXPECT_EQ(dng_normalize_cfa(every_value.image, 0, 0, 1, 65536, 1024, 16383), kDngOpcodeDone);
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(one.samples[i], every_value.samples[before[i]]) << i;
  }
}

// List 3 is used so that the rescale still happens: 8704 becomes 32770, which shows that the call
// ran and passed over the vignette opcode.
TEST(OpcodeLists, WarpAndVignetteOpcodesAreLeftToTheLensCorrections) {
  OpcodeListWriter w;
  w.begin(dngOpcode_FixVignetteRadial);
  // Five radial coefficients, then the centre as fractions of the image. With 0.5 as the first
  // coefficient, applying the opcode would raise samples away from the centre.
  for (double k : {0.5, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5}) w.put_f64(k);
  Buffer b(2, 2, 1, 8704);
  EXPECT_EQ(apply_cfa(b, 0, 0, 2, 2, 1024, 16383, w.bytes(), 3), kDngOpcodeDone);
  EXPECT_EQ(b.samples, std::vector<uint16_t>(4, 32770));  // rescaled, nothing else
}

// The second opcode shows whether the list goes on. With the optional flag its 0.5 is added and
// 100 becomes 32868; without the flag the list stops first and the sample stays 100.
TEST(OpcodeLists, OptionalNewerOpcodeIsSkippedRequiredOneFails) {
  for (uint32_t flags : {uint32_t{dng_opcode::kFlag_Optional}, 0u}) {
    OpcodeListWriter w;
    w.begin(dngOpcode_TrimBounds, flags, 0x01080000).put_u32(0).put_u32(0).put_u32(1).put_u32(1);
    w.begin(dngOpcode_DeltaPerRow).put_area(0, 0, 1, 1).put_u32(1).put_f32(0.5f);
    Buffer b(1, 1, 1, 100);
    const DngOpcodeStatus status = apply_cfa(b, 0, 0, 1, 1, 0, 65535, w.bytes(), 1);
    EXPECT_EQ(status, flags ? kDngOpcodeDone : kDngOpcodeToolkitFailure);
    EXPECT_EQ(b.samples[0], flags ? 100 + 32768 : 100);
  }
}

// A failure status does not mean that the buffer is unchanged: the rescale of list 2 has already
// been written when the area is refused.
TEST(OpcodeLists, BadAreasFailAfterTheRescale) {
  const std::vector<uint8_t> list = add_half(1, 1);
  Buffer b(2, 2, 1, 8704);
  // Top 1 lies below bottom 0, so the area is inverted.
  EXPECT_EQ(apply_cfa(b, 1, 0, 0, 2, 1024, 16383, list, 2), kDngOpcodeToolkitFailure);
  EXPECT_EQ(b.samples, std::vector<uint16_t>(4, 32770));
  // An ActiveArea reaching past the buffer is refused before any opcode writes.
  Buffer small(2, 2, 1, 100);
  // The buffer is 2 by 2, so this area has a row too many and the next one a column too many. List
  // 1 does no rescale, so any change to the samples would have to come from an opcode.
  EXPECT_EQ(apply_cfa(small, 0, 0, 3, 2, 0, 65535, list, 1), kDngOpcodeToolkitFailure);
  EXPECT_EQ(apply_cfa(small, 0, 1, 2, 3, 0, 65535, list, 1), kDngOpcodeToolkitFailure);
  EXPECT_EQ(small.samples, std::vector<uint16_t>(4, 100));
}

// Opcode coordinates count from the corner of the area passed in. The list covers rows and columns
// 0 to 1, which land on rows 1 to 2 and columns 2 to 3 of the buffer. Stepping down a row must
// still move by 5 * 3 samples, not by the area's width.
TEST(OpcodeLists, AreaOffsetKeepsTheBuffersRowPitch) {
  Buffer b(4, 5, 3, 0);
  const std::vector<uint8_t> list = add_half(2, 2, 3);
  EXPECT_EQ(dng_apply_opcodes_rgb(b.image, 1, 2, 3, 4, 0, 65535, list.data(),
                                  static_cast<uint32_t>(list.size()), 1),
            kDngOpcodeDone);
  for (int64_t r = 0; r < 4; ++r) {
    for (int64_t c = 0; c < 5; ++c) {
      const bool inside = r >= 1 && r < 3 && c >= 2 && c < 4;
      for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(b.at(r, c, p), inside ? 32768 : 0) << r << c << p;
    }
  }
}

TEST(OpcodeLists, MalformedListIsAToolkitFailure) {
  std::vector<uint8_t> list = add_half(1, 1);
  // Cuts the last byte of the single delta, so the list ends in the middle of a value. The sample
  // must keep its 5, so nothing is written before the failure.
  list.pop_back();
  Buffer b(1, 1, 1, 5);
  EXPECT_EQ(apply_cfa(b, 0, 0, 1, 1, 0, 65535, list, 1), kDngOpcodeToolkitFailure);
  EXPECT_EQ(b.samples[0], 5);
}

TEST(OpcodeLists, OneAndEightThreadsAgree) {
  OpcodeListWriter w;  // a gain map over a large buffer runs in bands
  w.begin(dngOpcode_GainMap).put_area(0, 0, 600, 700).put_u32(3).put_u32(3);
  // Three points at a spacing of 0.5 from origin 0 reach from edge to edge in both directions.
  // With one map plane that takes 3 * 3 = 9 gains.
  w.put_f64(0.5).put_f64(0.5).put_f64(0.0).put_f64(0.0).put_u32(1);
  for (float g : {1.0f, 1.2f, 1.4f, 1.1f, 1.3f, 1.5f, 1.2f, 1.4f, 1.9f}) w.put_f32(g);
  const std::vector<uint8_t> list = w.bytes();
  Buffer one(600, 700, 1, 0), eight(600, 700, 1, 0);
  for (size_t i = 0; i < one.samples.size(); ++i) {
    one.samples[i] = eight.samples[i] = static_cast<uint16_t>(i * 37);
  }
  const std::vector<uint16_t> before = one.samples;
  {
    dispatch::ScopedCpuCount cpus(1);
    EXPECT_EQ(apply_cfa(one, 0, 0, 600, 700, 0, 65535, list, 1), kDngOpcodeDone);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    EXPECT_EQ(apply_cfa(eight, 0, 0, 600, 700, 0, 65535, list, 1), kDngOpcodeDone);
  }
  EXPECT_EQ(one.samples, eight.samples);
  // Guards against an empty success, since two buffers that were both left alone would also be
  // equal.
  EXPECT_NE(one.samples, before);
}

// Appends a MapPolynomial of the given coefficients (lowest degree first).
void put_polynomial(OpcodeListWriter& w, const std::vector<double>& coefficients, uint32_t bottom,
                    uint32_t right, uint32_t plane, uint32_t planes, uint32_t col_pitch = 1) {
  w.begin(dngOpcode_MapPolynomial).put_area(0, 0, bottom, right, plane, planes, 1, col_pitch);
  // The opcode stores the degree, one less than the number of coefficients: {0.1, 0.5} writes 1
  // and then two values. The list must not be empty, or the subtraction wraps.
  w.put_u32(static_cast<uint32_t>(coefficients.size() - 1));
  for (double c : coefficients) w.put_f64(c);
}

// Appends a MapTable of `entries` values falling from 65535 in steps of `step`.
void put_falling_table(OpcodeListWriter& w, uint32_t bottom, uint32_t right, uint32_t plane,
                       uint32_t planes, uint32_t entries, uint16_t step) {
  w.begin(dngOpcode_MapTable).put_area(0, 0, bottom, right, plane, planes).put_u32(entries);
  // The last step must not pass 65535, or the values wrap and stop falling. The longest fall used
  // here is 674 * 97 = 65378, which ends at 157.
  for (uint32_t i = 0; i < entries; ++i) w.put_u16(static_cast<uint16_t>(65535 - i * step));
}

// Fills three planes, so the buffer must have at least that many. In a buffer wider than cols the
// extra columns keep their old value, which lets the reference and the tested buffer share the
// same picture inside the area.
void fill_gradient(Buffer& b, int64_t rows, int64_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t x = 0; x < cols; ++x) {
      for (uint32_t p = 0; p < 3; ++p) {
        b.at(r, x, p) = static_cast<uint16_t>((r * 977 + x * 131 + p * 5003) * 7);
      }
    }
  }
}

// Opcodes that map samples by value alone, over the whole buffer, are taken together with the
// rescale; the result must be that of the opcodes applied one by one, in the list's order,
// whatever they select and wherever the list breaks the run.
TEST(OpcodeLists, ValueMapsOverTheWholeBufferMatchOpcodesOneByOne) {
  constexpr uint32_t kRows = 40, kCols = 30;
  using Opcode = std::function<void(OpcodeListWriter&)>;
  const auto polynomial = [](std::initializer_list<double> k, uint32_t bottom, uint32_t right,
                             uint32_t plane, uint32_t planes, uint32_t col_pitch = 1) -> Opcode {
    // The array behind an initializer_list may be gone by the time the opcode is written, so the
    // coefficients are copied and the returned closure holds its own copy.
    const std::vector<double> coefficients(k);
    return [=](OpcodeListWriter& w) {
      put_polynomial(w, coefficients, bottom, right, plane, planes, col_pitch);
    };
  };
  const auto table = [](uint32_t bottom, uint32_t right, uint32_t plane, uint32_t planes,
                        uint32_t entries, uint16_t step) -> Opcode {
    return [=](OpcodeListWriter& w) {
      put_falling_table(w, bottom, right, plane, planes, entries, step);
    };
  };
  // A row delta depends on position as well as value, so it cannot be merged with its neighbours;
  // the maps before and after it have to run as separate groups.
  const Opcode row_delta = [](OpcodeListWriter& w) {
    w.begin(dngOpcode_DeltaPerRow).put_area(0, 0, kRows, kCols, 0, 3).put_u32(kRows);
    for (uint32_t r = 0; r < kRows; ++r) w.put_f32(0.01f * static_cast<float>(r));
  };
  // The cases vary what an opcode selects. In the last one the table names planes 1 to 5 of a
  // three-plane image, so it reaches planes 1 and 2, the next polynomial names plane 3, which does
  // not exist, and the third covers 20 of the 40 rows.
  const std::vector<std::pair<std::string, std::vector<Opcode>>> cases = {
      {"a polynomial per plane",
       {polynomial({0.0, 0.0078125, 0.0, 0.9921875}, kRows, kCols, 0, 1),
        polynomial({0.1, 0.5}, kRows, kCols, 1, 1),
        polynomial({0.0, 2.0, -1.0}, kRows, kCols, 2, 1)}},
      {"a row delta between two maps",
       {polynomial({0.0, 0.0, 1.0}, kRows, kCols, 0, 3), row_delta,
        table(kRows, kCols, 0, 3, 300, 97)}},
      {"every other column, then a table",
       {polynomial({0.2, 0.3}, kRows, kCols, 0, 3, 2), table(kRows, kCols, 1, 1, 675, 97)}},
      {"planes and an area past the image, then half the rows",
       {table(kRows + 5, kCols + 5, 1, 5, 4000, 3), polynomial({0.0, 0.5}, kRows, kCols, 3, 1),
        polynomial({0.05, 1.0}, kRows / 2, kCols, 0, 3)}},
  };
  for (const auto& [name, opcodes] : cases) {
    OpcodeListWriter whole;
    for (const Opcode& opcode : opcodes) opcode(whole);
    const std::vector<uint8_t> list = whole.bytes();
    for (uint32_t number : {1u, 2u}) {
      // The reference applies one opcode at a time to a buffer a column wider than the area,
      // so that no opcode covers the whole buffer.
      Buffer expected(kRows, kCols + 1, 3, 0);
      fill_gradient(expected, kRows, kCols);
      if (number == 2) {
        // The rescale is done as a step of its own here, because the single opcodes below are
        // applied as list 1 and so bring none with them.
        ASSERT_EQ(dng_normalize_rgb(expected.image, 0, 0, 0, 0, 1024, 16383), kDngOpcodeDone);
      }
      for (const Opcode& opcode : opcodes) {
        OpcodeListWriter one;
        opcode(one);
        const std::vector<uint8_t> single = one.bytes();
        // Full-range levels and list number 1 keep each call to its one opcode. A rescale here
        // would be repeated for every opcode in the case.
        ASSERT_EQ(dng_apply_opcodes_rgb(expected.image, 0, 0, kRows, kCols, 0, 65535, single.data(),
                                        static_cast<uint32_t>(single.size()), 1),
                  kDngOpcodeDone)
            << name;
      }
      for (int cpus : {1, 8}) {
        dispatch::ScopedCpuCount count(cpus);
        Buffer b(kRows, kCols, 3, 0);
        fill_gradient(b, kRows, kCols);
        // Both list numbers get the same levels; list 1 must ignore them, as its reference was not
        // rescaled.
        ASSERT_EQ(dng_apply_opcodes_rgb(b.image, 0, 0, kRows, kCols, 1024, 16383, list.data(),
                                        static_cast<uint32_t>(list.size()), number),
                  kDngOpcodeDone);
        for (int64_t r = 0; r < kRows; ++r) {
          for (int64_t x = 0; x < kCols; ++x) {
            for (uint32_t p = 0; p < 3; ++p) {
              ASSERT_EQ(b.at(r, x, p), expected.at(r, x, p))
                  << name << ", list " << number << ", " << cpus << " cpus at " << r << "," << x
                  << "," << p;
            }
          }
        }
      }
    }
  }
}

// A list that fails part way keeps the rescale and the value maps before the failing opcode,
// whether that one is of another kind or a value map itself.
TEST(OpcodeLists, FailingOpcodeKeepsTheValueMapsBeforeIt) {
  // The unknown id stops the list with an opcode of another kind, while MapPolynomial fails as a
  // member of the very group of value maps that is being collected.
  for (uint32_t failing : {99u, dngOpcode_MapPolynomial}) {
    OpcodeListWriter w;
    put_polynomial(w, {0.0, 0.5}, 2, 2, 0, 1);
    // Newer than the toolkit and not optional.
    w.begin(failing, 0, 0x01080000).put_area(0, 0, 2, 2).put_u32(1).put_f64(0.0).put_f64(0.5);
    // This map comes after the failure and must not run; it would halve the samples again, to
    // about 8193.
    put_polynomial(w, {0.0, 0.5}, 2, 2, 0, 1);
    const std::vector<uint8_t> list = w.bytes();
    Buffer b(2, 2, 1, 8704);
    EXPECT_EQ(apply_cfa(b, 0, 0, 2, 2, 1024, 16383, list, 2), kDngOpcodeToolkitFailure);
    EXPECT_EQ(b.samples, std::vector<uint16_t>(4, 16385)) << failing;  // 32770 halved once
  }
}

}  // namespace
