#include "tests/rawdecoder/loaders/libraw_agreement.h"

#include <cstdio>

#include "tests/rawdecoder/loaders/libraw_reference.h"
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
  if (libraw.samples.size() != kit.samples.size()) return "differ (sample count)";
  const std::string first = first_difference(kit, libraw, size_t(kit.width) * per_pixel);
  return first.empty() ? "agree" : "differ (" + first + ")";
}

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
  const test_support::TempFile file(kit.bytes, kit.suffix);
  IdentifiedDng ours(file.path());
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
