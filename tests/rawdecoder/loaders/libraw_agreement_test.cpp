#include "tests/rawdecoder/loaders/libraw_agreement.h"

#include <cstdio>

#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

// What LibRaw made of a file against our samples, in words for the table.
std::string compare(const AgreementFile& kit, const LibRawFrame& libraw) {
  if (!libraw.unpacked) return "LibRaw cannot read it";
  if (libraw.width != kit.width || libraw.height != kit.height) {
    return "differ (raw size " + std::to_string(libraw.width) + "x" +
           std::to_string(libraw.height) + ")";
  }
  if (libraw.samples.size() != kit.samples.size()) return "differ (sample count)";
  const size_t per_row = kit.samples.size() / size_t(kit.height);
  for (size_t i = 0; i < kit.samples.size(); ++i) {
    if (libraw.samples[i] != kit.samples[i]) {
      return "differ (first at row " + std::to_string(i / per_row) + " sample " +
             std::to_string(i % per_row) + ": ours " + std::to_string(kit.samples[i]) +
             ", LibRaw " + std::to_string(libraw.samples[i]) + ")";
    }
  }
  return "agree";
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
  if (ours->cfa_pix && ours->geometry.raw_width > kept && kept <= kit.width &&
      ours->geometry.height == kit.height) {
    expected.clear();
    for (size_t r = 0; r < size_t(kit.height); ++r) {
      const auto row = kit.samples.begin() + int64_t(r * size_t(kit.width));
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
