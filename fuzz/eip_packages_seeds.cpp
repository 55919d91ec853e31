// Writes the kit-built seeds of the eip_packages fuzz target into the folder named: a package of
// a whole IIQ, of an IIQ header without pixels and of one without a frame, a DNG member, a
// member marked deflated and an archive with a comment.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_chart.h"

namespace {

using eip_fixtures::ZipMember;

std::vector<uint8_t> iiq(const phaseone_fixtures::IiqSpec& spec) {
  return phaseone_fixtures::write_iiq(spec, phaseone_fixtures::iiq_samples(spec));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  const auto write = [&](const std::string& name, const std::vector<ZipMember>& members,
                         size_t comment = 0) {
    test_support::write_file_bytes(folder / name, eip_fixtures::write_eip(members, comment));
  };
  phaseone_fixtures::IiqSpec spec;
  spec.raw_width = 20;
  spec.width = 12;
  spec.raw_height = 10;
  spec.height = 6;
  const std::vector<uint8_t> whole = iiq(spec);
  write("iiq.eip", {eip_fixtures::settings_member(), {"0.IIQ", whole}});
  // The header alone: the pixels and everything after them are gone.
  write("header_only.eip",
        {{"0.IIQ", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 3)}});
  phaseone_fixtures::IiqSpec frameless = spec;
  frameless.model = "P 65+";
  frameless.raw_width = frameless.raw_height = 0;
  write("frameless.eip", {{"0.IIQ", iiq(frameless)}});
  test_support::RgbImage chart{4, 4, 255, std::vector<uint16_t>(4 * 4 * 3, 128)};
  write("dng.eip", {{"IMG_0001.DNG", test_support::write_synthetic_dng(chart, {})}});
  write("deflated.eip", {{"0.IIQ", whole, false}, {"1.iiq", whole}});
  write("commented.eip", {eip_fixtures::settings_member(), {"0.IIQ", whole}}, 40);
  return 0;
}
