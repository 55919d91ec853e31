/*
 * Tests the shared ICC profile object: which bytes it accepts, the header fields and description
 * it reports, and how its references are counted. Most inputs are made with Little CMS, saved to
 * memory and passed to icc_profile_create, and the bad ones then have bytes overwritten at fixed
 * offsets. A handle gives back its reference when it is reset or destroyed, while a raw pointer
 * released from a handle needs its own icc_profile_release.
 */
#include "platform/icc/icc_profile.h"
#include "platform/icc/icc_tag_directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

// The bytes Little CMS saves of `profile`, which is closed.
std::vector<uint8_t> saved_bytes(cmsHPROFILE profile) {
  // With no buffer the first call reports just the size needed; the second fills a vector of that
  // size.
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> srgb_profile_bytes() { return saved_bytes(cmsCreate_sRGBProfile()); }

TEST(IccProfile, AcceptsARealProfileAndKeepsItsBytes) {
  const std::vector<uint8_t> bytes = srgb_profile_bytes();
  // An ICC header alone takes 128 bytes, so a real profile has to be longer.
  ASSERT_GT(bytes.size(), 128u);
  IccProfileHandle profile = icc_profile_create(bytes);
  ASSERT_NE(profile, nullptr);
  const std::span<const uint8_t> kept = icc_profile_bytes(profile.get());
  ASSERT_EQ(kept.size(), bytes.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bytes.begin()));
  EXPECT_NE(kept.data(), bytes.data());  // a copy, not a view of the caller's bytes
}

TEST(IccProfile, RejectsBytesThatAreNoProfile) {
  const std::vector<uint8_t> real = srgb_profile_bytes();
  std::vector<uint8_t> bad_signature = real;
  std::memcpy(bad_signature.data() + 36, "xxxx", 4);  // the 'acsp' file signature
  // Returns a fresh copy of the real profile with one four-byte field replaced, so that field
  // alone explains a refusal.
  const auto with_field = [&](size_t offset, const char* value) {
    std::vector<uint8_t> bytes = real;
    std::memcpy(bytes.data() + offset, value, 4);
    return bytes;
  };
  const std::string text = "not an ICC profile, just some text that is long enough to matter";

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The header cut short has 100 of its 128 bytes. The offsets used below are the header's class
  // (12), colour space (16) and connection space (20).
  const Case cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"zeros", std::vector<uint8_t>(512, 0)},
      {"header cut short", std::vector<uint8_t>(real.begin(), real.begin() + 100)},
      {"bad signature", bad_signature},
      {"PCS of all ones", with_field(20, "\xFF\xFF\xFF\xFF")},
      {"device space as PCS", with_field(20, "RGB ")},
      {"unknown colour space", with_field(16, "QQQQ")},
      {"unknown class", with_field(12, "QQQQ")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icc_profile_create(c.bytes), nullptr) << c.name;
  }
}

TEST(IccProfile, NullProfileHasNoBytesAndReleasesHarmlessly) {
  EXPECT_TRUE(icc_profile_bytes(nullptr).empty());
  icc_profile_release(nullptr);
}

}  // namespace

namespace {

// The class and intent are changed from the display class and perceptual intent that Little CMS
// gives its sRGB profile, so a reader that returned defaults would be noticed.
std::vector<uint8_t> described_profile_bytes(const char* description) {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", description);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  // cmsWriteTag stores a copy, so the text object is still ours to free.
  cmsMLUfree(mlu);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  cmsSetHeaderRenderingIntent(profile, INTENT_SATURATION);
  return saved_bytes(profile);
}

TEST(IccProfile, ReadsHeaderFieldsAndDescription) {
  IccProfileHandle profile = icc_profile_create(described_profile_bytes("Camera Space"));
  ASSERT_NE(profile, nullptr);
  const IccProfileHeader header = icc_profile_header(profile.get());
  EXPECT_EQ(header.device_class, static_cast<uint32_t>(cmsSigInputClass));
  EXPECT_EQ(header.color_space, static_cast<uint32_t>(cmsSigRgbData));
  EXPECT_EQ(header.pcs, static_cast<uint32_t>(cmsSigXYZData));
  EXPECT_EQ(header.rendering_intent, static_cast<uint32_t>(INTENT_SATURATION));
  EXPECT_EQ(icc_profile_description(profile.get()), "Camera Space");

  // Without a 'desc' tag there is no description, which differs from an empty one.
  cmsHPROFILE bare = cmsCreateProfilePlaceholder(nullptr);
  // An abstract Lab-to-Lab profile with no tags added: the header is enough for it to be accepted,
  // yet there is nothing to read a description from.
  cmsSetDeviceClass(bare, cmsSigAbstractClass);
  cmsSetColorSpace(bare, cmsSigLabData);
  cmsSetPCS(bare, cmsSigLabData);
  IccProfileHandle undescribed = icc_profile_create(saved_bytes(bare));
  ASSERT_NE(undescribed, nullptr);
  EXPECT_FALSE(icc_profile_description(undescribed.get()).has_value());
  EXPECT_FALSE(icc_profile_description(nullptr).has_value());
}

// A description whose records run past its tag is left out rather than handed to Little CMS,
// which would size its text by the record count (hundreds of megabytes from a small file).
TEST(IccProfile, DescriptionIsReadOnlyWhenItsRecordsFitItsTag) {
  const std::vector<uint8_t> described = described_profile_bytes("Camera Space");
  // ICC numbers are stored big-endian, whatever the byte order of the machine.
  const auto be32 = [](const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           uint32_t{b[at + 3]};
  };
  const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  // The tag count is at byte 128 and the 12-byte entries start at 132, each holding a signature,
  // an offset and a size. Entry 2, for example, starts at 132 + 24 = 156. Zero can stand for not
  // found, since no entry starts there.
  size_t entry = 0;
  for (uint32_t i = 0; i < be32(described, 128); ++i) {
    if (be32(described, 132 + 12 * i) == static_cast<uint32_t>(cmsSigProfileDescriptionTag)) {
      entry = 132 + 12 * i;
    }
  }
  ASSERT_NE(entry, 0u);
  const size_t desc = be32(described, entry + 4);
  ASSERT_EQ(be32(described, desc), 0x6D6C7563u);  // 'mluc'
  const uint32_t tag_size = be32(described, entry + 8);
  // An 'mluc' tag has 16 bytes before its 12-byte records. A tag of 100 bytes would hold (100 -
  // 16) / 12 = 7 of them, and an eighth would run past its end.
  const uint32_t fitting = (tag_size - 16) / 12;

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool fits;
  };
  // Each row overwrites one 32-bit number: the record count at desc + 8, the tag's offset at entry
  // + 4, its size at entry + 8, or the directory's count at 128.
  const Case cases[] = {
      {"as written", desc + 8, 1, true},
      {"as many records as the tag holds", desc + 8, fitting, true},
      {"one record more", desc + 8, fitting + 1, false},
      {"sixteen million records", desc + 8, 0x01000001u, false},
      {"tag past the end", entry + 4, static_cast<uint32_t>(described.size()), false},
      {"tag longer than the file", entry + 8, 0xFFFFFFF0u, false},
      {"tag count past the directory", 128, 0x10000000u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = described;
    // Patches a fresh copy, so no case inherits the damage of the one before.
    put32(bytes, c.at, c.value);
    EXPECT_EQ(icc_description_fits_its_tag(bytes), c.fits);
  }
  std::vector<uint8_t> hostile = described;
  put32(hostile, desc + 8, 0x01000001u);
  IccProfileHandle profile = icc_profile_create(hostile);
  // The profile itself is still accepted; just its description is withheld.
  ASSERT_NE(profile, nullptr);
  EXPECT_FALSE(icc_profile_description(profile.get()).has_value());
}

TEST(IccProfile, RetainSharesOneProfileUntilTheLastRelease) {
  IccProfileHandle first = icc_profile_create(srgb_profile_bytes());
  ASSERT_NE(first, nullptr);
  IccProfileHandle second = icc_profile_retain(first.get());
  EXPECT_EQ(second.get(), first.get());
  // Copied out while the first handle is alive, so the later comparisons do not rest on memory the
  // profile owns.
  const std::vector<uint8_t> expected(icc_profile_bytes(first.get()).begin(),
                                      icc_profile_bytes(first.get()).end());
  first.reset();
  // Still alive through the second reference (the sanitizers would catch a use after free).
  const auto kept = icc_profile_bytes(second.get());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), expected.begin(), expected.end()));
  // A record's raw pointer holds its own reference.
  IccProfile* raw = icc_profile_retain(second.get()).release();
  second.reset();
  // Both handles are gone by now, so the raw pointer's reference alone keeps the bytes alive.
  EXPECT_EQ(icc_profile_bytes(raw).size(), expected.size());
  // No handle owns this reference any more, so it has to be given back by hand.
  icc_profile_release(raw);
  EXPECT_EQ(icc_profile_retain(nullptr), nullptr);
}

TEST(IccProfile, OpensInAContextAndFromFiles) {
  IccProfileHandle srgb = icc_profile_create_srgb();
  ASSERT_NE(srgb, nullptr);
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  {
    // The inner scope closes the opened profile before its context is deleted below; the other way
    // round, closing would use a freed context.
    LcmsProfileHandle opened = icc_profile_open(srgb.get(), context);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(cmsGetProfileContextID(opened.get()), context);
    EXPECT_EQ(cmsGetColorSpace(opened.get()), cmsSigRgbData);
  }
  cmsDeleteContext(context);
  EXPECT_EQ(icc_profile_open(nullptr, nullptr), nullptr);

  const std::string path = ::testing::TempDir() + "icc_profile_test.icc";
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const auto bytes = icc_profile_bytes(srgb.get());
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes the buffered bytes, so the file is complete before it is read back.
    std::fclose(file);
  }
  IccProfileHandle from_file = icc_profile_create_from_file(path);
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(icc_profile_bytes(from_file.get()).size(), icc_profile_bytes(srgb.get()).size());
  std::remove(path.c_str());
  // With the file gone, the same path yields null.
  EXPECT_EQ(icc_profile_create_from_file(path), nullptr);
}

}  // namespace
