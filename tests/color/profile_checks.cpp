/*
 * Reads tags, digests and single-colour results out of ICC profiles through Little CMS, so that
 * tests can compare them with expected values. Helpers that take an IccProfile reopen it through
 * icc_profile_open for the one call. Missing data comes back as an empty vector or string, or as a
 * preset colour, rather than as an error.
 */
#include "tests/color/profile_checks.h"

#include <lcms2_plugin.h>

#include <cstring>

namespace color_test {

std::array<uint8_t, 16> expected_profile_id(std::span<const uint8_t> bytes) {
  // The fields are blanked in a copy, so the caller's bytes stay as they are. The input must hold
  // at least 100 bytes, where the last blanked field ends.
  std::vector<uint8_t> zeroed(bytes.begin(), bytes.end());
  std::memset(zeroed.data() + 44, 0, 4);
  std::memset(zeroed.data() + 64, 0, 4);
  std::memset(zeroed.data() + 84, 0, 16);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  cmsMD5add(md5, zeroed.data(), static_cast<cmsUInt32Number>(zeroed.size()));
  cmsProfileID id;
  cmsMD5finish(&id, md5);
  std::array<uint8_t, 16> out;
  std::memcpy(out.data(), id.ID8, 16);
  return out;
}

std::vector<uint8_t> raw_tag(const IccProfile* profile, cmsTagSignature tag) {
  LcmsProfileHandle opened = icc_profile_open(profile, nullptr);
  if (opened == nullptr || !cmsIsTag(opened.get(), tag)) return {};
  // With no buffer the call only reports the size; the second call fills a vector of that length.
  const cmsUInt32Number size = cmsReadRawTag(opened.get(), tag, nullptr, 0);
  std::vector<uint8_t> bytes(size);
  cmsReadRawTag(opened.get(), tag, bytes.data(), size);
  return bytes;
}

std::vector<double> chad_matrix(const std::vector<uint8_t>& tag) {
  // 44 bytes are the 8-byte type header plus nine 4-byte numbers.
  if (tag.size() != 44 || std::memcmp(tag.data(), "sf32\0\0\0\0", 8) != 0) return {};
  std::vector<double> m;
  for (int k = 0; k < 9; ++k) {
    const uint8_t* p = tag.data() + 8 + 4 * k;
    // Big-endian and signed: FF FF 00 00 becomes -65536, which the division turns into -1.0.
    const auto v = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                        (uint32_t{p[2]} << 8) | uint32_t{p[3]});
    m.push_back(v / 65536.0);
  }
  return m;
}

std::string copyright_text(const IccProfile* profile) {
  LcmsProfileHandle opened = icc_profile_open(profile, nullptr);
  if (opened == nullptr) return {};
  char text[256] = {};
  cmsGetProfileInfoASCII(opened.get(), cmsInfoCopyright, "en", "US", text, sizeof text);
  return text;
}

std::array<double, 3> transform_one(const IccProfile* from, cmsUInt32Number from_format,
                                    cmsHPROFILE to, cmsUInt32Number to_format,
                                    std::array<double, 3> in, cmsUInt32Number intent) {
  LcmsProfileHandle source = icc_profile_open(from, nullptr);
  LcmsTransformHandle transform(
      cmsCreateTransform(source.get(), from_format, to, to_format, intent, cmsFLAGS_NOCACHE));
  // NaN equals nothing, so a transform that could not be made cannot match an expected colour by
  // chance.
  std::array<double, 3> out{NAN, NAN, NAN};
  if (transform != nullptr) cmsDoTransform(transform.get(), in.data(), out.data(), 1);
  return out;
}

std::array<uint16_t, 3> through_abstract(const IccProfile* profile, std::array<uint16_t, 3> lab) {
  LcmsProfileHandle lab4(cmsCreateLab4Profile(nullptr));
  LcmsProfileHandle abstract = icc_profile_open(profile, nullptr);
  cmsHPROFILE chain[3] = {lab4.get(), abstract.get(), lab4.get()};
  LcmsTransformHandle transform(
      cmsCreateMultiprofileTransform(chain, 3, TYPE_Lab_16, TYPE_Lab_16, INTENT_PERCEPTUAL,
                                     cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
  std::array<uint16_t, 3> out{0, 0, 0};
  if (transform != nullptr) cmsDoTransform(transform.get(), lab.data(), out.data(), 1);
  return out;
}

}  // namespace color_test
