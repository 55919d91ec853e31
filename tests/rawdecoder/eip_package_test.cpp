// Kit-made EIP packages: the raw member is found through the central directory and opened and
// loaded as a file of its own; packages that are not what they claim fail as they should.
#include "rawdecoder/eip_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/eip_package_fixture.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using eip_fixtures::ZipMember;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(EipPackage, OpensAndLoadsItsRawMemberAsAFileOfItsOwn) {
  phaseone_fixtures::IiqSpec spec;
  spec.coding = phaseone_fixtures::IiqCoding::kCompressed;
  spec.format = 3;
  const std::vector<uint16_t> raw = phaseone_fixtures::iiq_samples(spec);
  const std::vector<uint8_t> iiq = phaseone_fixtures::write_iiq(spec, raw);
  const test_support::TempFile file(
      eip_fixtures::write_eip({eip_fixtures::settings_member(),
                               {"Capture/IMG_0001.IIQ", iiq},
                               {"Capture/IMG_0002.IIQ", bytes_of("a second raw is not taken")}}),
      ".eip");
  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_eip_package(file.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusSuccess);
  EXPECT_STREQ(info.metadata.model, "P45+");
  EXPECT_EQ(info.phase_one.phase_one_eip_subfile_length, iiq.size());
  EXPECT_GT(info.phase_one.phase_one_eip_offset, 0);
  EXPECT_EQ(info.metadata.iso_speed[0], 100u);
  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  ASSERT_EQ(load_raw_image(file.path().c_str(), &info), 0);
  const std::vector<uint16_t> expected = phaseone_fixtures::expected_visible(spec, raw);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), info.cfa_pix));
  release_load_buffers(&info);
  release_image_info(&info);
}

// A raw file opened plain and as the member of a package, with the default trims.
struct BothOpenings {
  explicit BothOpenings(const std::vector<uint8_t>& raw, const std::string& member_name)
      : plain_file(raw, ".raw"),
        package(eip_fixtures::write_eip({eip_fixtures::settings_member(), {member_name, raw}}),
                ".eip") {
    clear_image_info(&plain);
    clear_image_info(&member);
    plain_status = open_raw_image(plain_file.path().c_str(), &plain, 0, false, 0, 0, 0, 0);
    member_status = open_eip_package(package.path().c_str(), &member, 0, 0, 0, 0, 0);
  }
  ~BothOpenings() {
    release_image_info(&plain);
    release_image_info(&member);
  }
  test_support::TempFile plain_file, package;
  _QVImageInfo plain, member;
  int plain_status, member_status;
};

// A package member takes no fixed Fuji output size: its final size is the trimmed frame.
TEST(EipPackageMember, FinalSizeIsTheTrimmedFrame) {
  fuji_fixtures::RafSpec spec;
  spec.model = "X10";
  spec.xtrans = false;
  spec.raw_width = 64;
  spec.raw_height = 48;
  spec.final_size = {60, 80};
  BothOpenings raf(fuji_fixtures::write_raf(spec), "DSCF0001.TIF");
  ASSERT_EQ(raf.plain_status, kStatusSuccess);
  ASSERT_EQ(raf.member_status, kStatusSuccess);
  EXPECT_EQ(raf.plain.geometry.final_image_width, 80);
  EXPECT_EQ(raf.plain.geometry.final_image_height, 60);
  EXPECT_EQ(
      raf.member.geometry.final_image_width,
      raf.member.geometry.width - raf.member.geometry.left_trim - raf.member.geometry.right_trim);
  EXPECT_LT(raf.member.geometry.final_image_width, 80);
}

// The Canon ISO rule of a member leaves the EOS 6D out; the Nikon DNG rule leaves no body out,
// and the D3000, which it then lowers, gains the quarter stop of the D300.
TEST(EipPackageMember, IsoRulesOfAMember) {
  canon_fixtures::Cr2Spec cr2;
  cr2.model = "Canon EOS 6D";
  cr2.model_id = 0x80000302;
  cr2.iso = 50;
  BothOpenings canon(canon_fixtures::write_canon_cr2(cr2, canon_fixtures::cr2_picture(cr2)),
                     "IMG_0001.CR2");
  ASSERT_EQ(canon.plain_status, kStatusSuccess);
  ASSERT_EQ(canon.member_status, kStatusSuccess);
  EXPECT_FLOAT_EQ(canon.plain.levels.camera_iso_exp - canon.member.levels.camera_iso_exp, -1.0f);

  test_support::SyntheticDngOptions options;
  options.make = "NIKON CORPORATION";
  options.model = "NIKON D3000";
  options.iso = 100;
  test_support::RgbImage grey{16, 8, 255, std::vector<uint16_t>(16 * 8 * 3, 128)};
  BothOpenings nikon(test_support::write_synthetic_dng(grey, options), "DSC_0001.DNG");
  ASSERT_EQ(nikon.plain_status, kStatusSuccess);
  ASSERT_EQ(nikon.member_status, kStatusSuccess);
  EXPECT_STREQ(nikon.member.metadata.model, "D3000");
  EXPECT_FLOAT_EQ(nikon.plain.levels.camera_iso_exp, 0.0f);
  EXPECT_FLOAT_EQ(nikon.member.levels.camera_iso_exp, -0.75f);
  EXPECT_FLOAT_EQ(nikon.member.levels.camera_base_exp, nikon.plain.levels.camera_base_exp + 1.0f);
}

// A member cut at half its sample data fails to load, although the package's directory follows
// the cut: the member ends where its size says, whichever camera rules it took.
TEST(EipPackageMember, CutAtHalfItsDataFailsToLoad) {
  canon_fixtures::Cr2Spec cr2;
  cr2.model = "Canon EOS 6D";
  cr2.model_id = 0x80000302;
  test_support::SyntheticDngOptions dng;
  dng.make = "NIKON CORPORATION";
  dng.model = "NIKON D3000";
  test_support::RgbImage grey{64, 48, 255, std::vector<uint16_t>(64 * 48 * 3, 128)};
  const std::pair<std::string, std::vector<uint8_t>> members[] = {
      {"IMG_0001.CR2", canon_fixtures::write_canon_cr2(cr2, canon_fixtures::cr2_picture(cr2))},
      {"DSC_0001.DNG", test_support::write_synthetic_dng(grey, dng)}};
  for (auto [name, raw] : members) {
    const auto package = [&name = name](const std::vector<uint8_t>& member) {
      return eip_fixtures::write_eip({eip_fixtures::settings_member(), {name, member}});
    };
    _QVImageInfo info;
    clear_image_info(&info);
    {
      const test_support::TempFile whole(package(raw), ".eip");
      ASSERT_EQ(open_eip_package(whole.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusSuccess);
      const int64_t data_end =
          info.data_length > 0 ? info.data_offset + info.data_length : int64_t(raw.size());
      raw.resize(size_t(info.data_offset + (data_end - info.data_offset) / 2));
      release_image_info(&info);
    }
    clear_image_info(&info);
    const test_support::TempFile cut(package(raw), ".eip");
    // The headers lie before the data, so the member still identifies.
    ASSERT_EQ(open_eip_package(cut.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusSuccess) << name;
    ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess) << name;
    EXPECT_NE(load_raw_image(cut.path().c_str(), &info), 0) << name;
    release_load_buffers(&info);
    release_image_info(&info);
  }
}

struct LookupCase {
  std::string name;
  std::vector<uint8_t> package;
  RawStatus status;
  uint32_t member_size;  // when found
};

std::vector<LookupCase> lookup_cases() {
  const std::vector<uint8_t> raw = bytes_of("raw bytes of the member");
  std::vector<uint8_t> cut = eip_fixtures::write_eip({{"cut.NEF", raw}});
  // The member claims 1000 bytes more than the package holds.
  cut[22] = uint8_t(raw.size() + 1000), cut[23] = uint8_t((raw.size() + 1000) >> 8);
  return {
      {"FoundBehindALongComment", eip_fixtures::write_eip({{"Capture/IMG_0001.IIQ", raw}}, 2000),
       kStatusSuccess, uint32_t(raw.size())},
      {"NamesEndingInIffAreNotRaw", eip_fixtures::write_eip({{"x.tiff", raw}}),
       kStatusCannotOpenFile, 0},
      {"ThreeCharacterNamesAreSkipped",
       eip_fixtures::write_eip({{"dng", raw}, {"b.Dng", bytes_of("second")}}), kStatusSuccess, 6},
      {"DeflatedMembersAreNotTaken", eip_fixtures::write_eip({{"a.mos", raw, false}}),
       kStatusCannotOpenFile, 0},
      {"NoEntries", eip_fixtures::write_eip({}), kStatusCannotOpenFile, 0},
      {"NotAZip", bytes_of("II*\0 not a package at all"), kStatusNotEipPackage, 0},
      {"Empty", {}, kStatusNotEipPackage, 0},
      // Its data start after the 30-byte local header, the name and the 4-byte extra field.
      {"MembersAreCutToThePackage", cut, kStatusSuccess, uint32_t(cut.size() - (30 + 7 + 4))},
  };
}

TEST(EipPackage, FindsTheFirstStoredRawMember) {
  for (const LookupCase& c : lookup_cases()) {
    const EipLookup lookup = find_eip_raw_member(c.package);
    EXPECT_EQ(lookup.status, c.status) << c.name;
    EXPECT_EQ(lookup.member.has_value(), c.status == kStatusSuccess) << c.name;
    if (lookup.member) {
      EXPECT_EQ(lookup.member->size, c.member_size) << c.name;
    }
  }
}

// A package member has no folder of its own: the black-reference file a Sinar member names is
// not looked for in the current folder.
TEST(EipPackage, MembersNameNoBlackReferenceFile) {
  older_fixtures::SinarIaSpec spec;
  spec.height = 2;
  const std::vector<uint8_t> ia =
      older_fixtures::write_sinar_ia(spec, std::vector<uint8_t>(size_t(spec.width) * 4, 1));
  const test_support::TempFile file(eip_fixtures::write_eip({{"Capture/IMG_0001.MOS", ia}}),
                                    ".eip");
  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_eip_package(file.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusSuccess);
  EXPECT_EQ(info.is_sinar_ia, 1);
  EXPECT_EQ(info.sinar_br_file_name, nullptr);
  release_image_info(&info);
}

TEST(EipPackage, FailuresReportTheirStatus) {
  _QVImageInfo info;
  clear_image_info(&info);
  const test_support::TempFile not_zip(bytes_of("nothing zipped here"), ".eip");
  EXPECT_EQ(open_eip_package(not_zip.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusNotEipPackage);
  EXPECT_EQ(info.error_code, 0);
  const test_support::TempFile no_raw(eip_fixtures::write_eip({eip_fixtures::settings_member()}),
                                      ".eip");
  EXPECT_EQ(open_eip_package(no_raw.path().c_str(), &info, 0, 0, 0, 0, 0), kStatusCannotOpenFile);
  EXPECT_EQ(info.error_code, kStatusCannotOpenFile);
  EXPECT_EQ(open_eip_package(nullptr, &info, 0, 0, 0, 0, 0), kStatusUnusableInput);
  release_image_info(&info);
}

}  // namespace
