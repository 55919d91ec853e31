#include "tests/rawdecoder/loaders/libraw_agreement.h"

#include <cstdio>

#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

// The first sample where LibRaw's frame, `libraw_row` samples a row, parts from the kit's, in
// the kit's rows and columns; empty when none does.
std::string first_difference(const AgreementFile& kit, const LibRawFrame& libraw,
                             size_t libraw_row) {
  const size_t per_row = kit.samples.size() / size_t(kit.height);
  for (size_t i = 0; i < kit.samples.size(); ++i) {
    const uint16_t theirs = libraw.samples[i / per_row * libraw_row + i % per_row];
    if (theirs != kit.samples[i]) {
      return "first at row " + std::to_string(i / per_row) + " sample " +
             std::to_string(i % per_row) + ": ours " + std::to_string(kit.samples[i]) +
             ", LibRaw " + std::to_string(theirs);
    }
  }
  return "";
}

// What LibRaw made of a file against our samples, in words for the table. A larger frame of
// LibRaw's is compared in its top left corner, where the kit's frame lies.
std::string compare(const AgreementFile& kit, const LibRawFrame& libraw) {
  if (!libraw.unpacked) return "LibRaw cannot read it";
  const size_t per_pixel = kit.samples.size() / (size_t(kit.width) * size_t(kit.height));
  if (libraw.width != kit.width || libraw.height != kit.height) {
    std::string size =
        "raw size " + std::to_string(libraw.width) + "x" + std::to_string(libraw.height);
    if (libraw.width >= kit.width && libraw.height >= kit.height &&
        libraw.samples.size() == size_t(libraw.width) * size_t(libraw.height) * per_pixel) {
      const std::string first = first_difference(kit, libraw, size_t(libraw.width) * per_pixel);
      size += first.empty() ? "; the kit's frame agrees in its top left corner" : "; " + first;
    }
    return "differ (" + size + ")";
  }
  if (libraw.samples.size() != kit.samples.size()) {
    const size_t theirs = libraw.samples.size() / (size_t(kit.width) * size_t(kit.height));
    return "differ (samples a pixel: LibRaw " + std::to_string(theirs) + ", ours " +
           std::to_string(per_pixel) + ")";
  }
  const std::string first = first_difference(kit, libraw, size_t(kit.width) * per_pixel);
  return first.empty() ? "agree" : "differ (" + first + ")";
}

// The pixels of a `width` x `height` frame at least `edge` from each of its edges.
std::vector<uint16_t> inner_pixels(const std::vector<uint16_t>& samples, int32_t width,
                                   int32_t height, int32_t edge) {
  const size_t per_pixel = samples.size() / (size_t(width) * size_t(height));
  std::vector<uint16_t> inner;
  for (int32_t r = edge; r + edge < height; ++r) {
    const auto row =
        samples.begin() + int64_t((size_t(r) * size_t(width) + size_t(edge)) * per_pixel);
    inner.insert(inner.end(), row, row + int64_t(size_t(width - 2 * edge) * per_pixel));
  }
  return inner;
}

// The kit file and its siblings, named as the kit asks, in a folder of their own.
class KitOnDisk {
 public:
  explicit KitOnDisk(const AgreementFile& kit)
      : path_(folder_ / (kit.name.empty() ? "kit" + kit.suffix : kit.name)) {
    test_support::write_file_bytes(path_, kit.bytes);
    for (const KitSibling& sibling : kit.siblings) {
      test_support::write_file_bytes(folder_ / sibling.name, sibling.bytes);
    }
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  test_support::ScratchDir folder_;
  std::filesystem::path path_;
};

}  // namespace

void LibRawAgreement::TearDownTestSuite() {
  std::printf("\n%-28s | %-26s | %-26s | %s\n", "loader", "camera", "case", "LibRaw");
  for (const std::string& row : rows()) std::printf("%s\n", row.c_str());
  rows().clear();
}

std::vector<std::string>& LibRawAgreement::rows() {
  static std::vector<std::string> table;
  return table;
}

TEST_P(LibRawAgreement, DecodesAsLibRawDoes) {
  const AgreementCase& c = GetParam();
  const AgreementFile kit = c.write();
  const KitOnDisk file(kit);
  IdentifiedDng ours(file.path(), c.combine_pixel_shift);
  ASSERT_TRUE(ours.opened());
  ASSERT_EQ(ours->load_raw, c.loader);
  ASSERT_TRUE(ours.load(ours->load_raw));
  ASSERT_EQ(ours->error_code, 0);
  std::vector<uint16_t> decoded = ours->cfa_pix ? ours.cfa() : ours.rgb();
  std::vector<uint16_t> expected = kit.samples;
  // Loaders that keep only the image's columns of rows stored wider (cut margins, or rows the
  // record counts in bytes) leave them at the image's own pitch.
  const int32_t kept = ours->geometry.width;
  const bool margined = kit.cut_to_margins && ours->cfa_pix &&
                        ours->geometry.left_margin + kept <= kit.width &&
                        ours->geometry.top_margin + ours->geometry.height <= kit.height;
  if (margined || (ours->cfa_pix && ours->geometry.raw_width > kept && kept <= kit.width &&
                   ours->geometry.height == kit.height)) {
    const int32_t top = margined ? ours->geometry.top_margin : 0;
    const int32_t left = margined ? ours->geometry.left_margin : 0;
    expected.clear();
    for (size_t r = 0; r < size_t(ours->geometry.height); ++r) {
      const auto row = kit.samples.begin() + int64_t((r + size_t(top)) * size_t(kit.width)) + left;
      expected.insert(expected.end(), row, row + kept);
    }
    decoded.resize(expected.size());
  }
  if (kit.unmerged_edge > 0 && decoded.size() == expected.size()) {
    decoded = inner_pixels(decoded, kit.width, kit.height, kit.unmerged_edge);
    expected = inner_pixels(expected, kit.width, kit.height, kit.unmerged_edge);
  }
  EXPECT_TRUE(decoded == expected) << "our loader does not give back the kit's samples";

  std::string outcome = compare(kit, unpack_with_libraw(file.path()));
  switch (c.outcome) {
    case LibRawOutcome::kAgrees:
      EXPECT_EQ(outcome, "agree");
      break;
    case LibRawOutcome::kCannotRead:
      EXPECT_EQ(outcome, "LibRaw cannot read it");
      outcome += " (" + c.why + ")";
      break;
    case LibRawOutcome::kDiffers:
      EXPECT_EQ(outcome.rfind("differ", 0), 0u) << outcome;
      outcome += " - " + c.why;
      break;
  }
  char row[512];
  std::snprintf(row, sizeof row, "%-28s | %-26s | %-26s | %s", c.loader_name.c_str(),
                c.camera.c_str(), c.name.c_str(), outcome.c_str());
  rows().push_back(row);
}

}  // namespace loader_tests
