#include "platform/icc/icc_profile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

std::vector<uint8_t> srgb_profile_bytes() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  EXPECT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(cmsSaveProfileToMem(srgb, bytes.data(), &size));
  cmsCloseProfile(srgb);
  return bytes;
}

TEST(IccProfile, AcceptsARealProfileAndKeepsItsBytes) {
  const std::vector<uint8_t> bytes = srgb_profile_bytes();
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
  const std::string text = "not an ICC profile, just some text that is long enough to matter";

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(text.begin(), text.end())},
      {"zeros", std::vector<uint8_t>(512, 0)},
      {"header cut short", std::vector<uint8_t>(real.begin(), real.begin() + 100)},
      {"bad signature", bad_signature},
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
