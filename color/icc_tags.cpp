/*
 * Puts the shared finishing parts into an ICC profile built in memory: its texts, header fields,
 * adaptation tag and identifier. The functions that take a profile handle change the open Little
 * CMS profile, so they have to run before storeBuiltProfile saves it. The identifier is a digest
 * of the saved bytes, so it is patched into that saved copy, and the open profile keeps a zero
 * one.
 */
#include "color/icc_tags.h"

#include <algorithm>
#include <new>
#include <vector>

#include <lcms2_plugin.h>

#include "platform/imaging/matrix3.h"

int set_profile_description_and_copyright(cmsHPROFILE profile, const char* description,
                                          const char* copyright) {
  LcmsMluHandle description_mlu(cmsMLUalloc(nullptr, 1));
  LcmsMluHandle copyright_mlu(cmsMLUalloc(nullptr, 1));
  if (description_mlu == nullptr || copyright_mlu == nullptr) return 0;
  const auto write = [profile](cmsMLU* mlu, cmsTagSignature tag, const char* text) {
    if (text == nullptr || text[0] == '\0') return true;
    return cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
  };
  if (!write(description_mlu.get(), cmsSigProfileDescriptionTag, description)) return 0;
  if (!write(copyright_mlu.get(), cmsSigCopyrightTag, copyright)) return 0;
  return 1;
}

void make_fixed_chromatic_adaptation_tag(uint8_t* out, float white_x, float white_y,
                                         float white_z) {
  float adaptation[9];
  mat3_chromatic_adaptation(kAdaptationBradford, adaptation, white_x, white_y, white_z,
                            static_cast<float>(kD50X), static_cast<float>(kD50Y),
                            static_cast<float>(kD50Z));
  const uint8_t head[8] = {'s', 'f', '3', '2', 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) out[i] = head[i];
  for (int k = 0; k < 9; ++k) {
    // 16.16 fixed point, rounded half away from zero.
    const double v = adaptation[k];
    // The cast to int32_t drops the fraction, so the signed half does the rounding. Going through
    // the signed type also gives negative entries their two's complement bits: -0.5 becomes -32768
    // and is stored as FF FF 80 00, while 1.0 is stored as 00 01 00 00.
    const auto fixed =
        static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
    for (int b = 0; b < 4; ++b) out[8 + 4 * k + b] = static_cast<uint8_t>(fixed >> (24 - 8 * b));
  }
}

bool writeChromaticAdaptationTag(cmsHPROFILE profile, float white_x, float white_y,
                                    float white_z) {
  uint8_t tag[kChadTagBytes];
  make_fixed_chromatic_adaptation_tag(tag, white_x, white_y, white_z);
  return cmsWriteRawTag(profile, cmsSigChromaticAdaptationTag, tag, sizeof tag);
}

bool setProfileId(std::span<uint8_t> bytes) {
  // At least 100 bytes also covers the fields at 44 and 64, so this one check guards each fill and
  // the final copy.
  if (bytes.size() < kProfileIdOffset + 16) return false;
  // Little CMS's own cmsMD5computeID clears the device attributes instead of the profile
  // flags, which gives a wrong identifier for our flags 0x20000; this follows ICC.1 7.2.18.
  std::vector<uint8_t> digest_input(bytes.begin(), bytes.end());
  std::fill_n(digest_input.begin() + 44, 4, 0);  // profile flags
  std::fill_n(digest_input.begin() + 64, 4, 0);  // rendering intent
  std::fill_n(digest_input.begin() + kProfileIdOffset, 16, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  if (md5 == nullptr) return false;
  cmsMD5add(md5, digest_input.data(), static_cast<cmsUInt32Number>(digest_input.size()));
  cmsProfileID id;
  cmsMD5finish(&id, md5);  // frees the digest
  std::copy_n(id.ID8, 16, bytes.begin() + kProfileIdOffset);
  return true;
}

int storeBuiltProfile(cmsHPROFILE profile, IccProfileHandle* out) {
  const cmsProfileID no_id{};
  cmsSetHeaderProfileID(profile, const_cast<cmsUInt8Number*>(no_id.ID8));
  cmsUInt32Number size = 0;
  // With a null buffer Little CMS only reports the size needed; the second call below writes the
  // bytes.
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return -1;
  // Both the byte buffer and the digest's copy can run out of memory; that sets *out to null and
  // so returns -1. A failed save or identifier returns earlier and leaves *out as the caller had
  // it.
  try {
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size) || !setProfileId(bytes)) return -1;
    *out = icc_profile_create(bytes);
  } catch (const std::bad_alloc&) {
    *out = nullptr;
  }
  return *out != nullptr ? 0 : -1;
}

void setBuiltProfileHeader(cmsHPROFILE profile) {
  cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
  cmsSetProfileVersion(profile, kBuiltProfileVersion);
  cmsSetHeaderFlags(profile, kBuiltProfileFlags);
}
