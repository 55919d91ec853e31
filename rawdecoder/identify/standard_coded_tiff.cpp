#include "rawdecoder/identify/standard_coded_tiff.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/record/tiff_compression.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/record/tiff_photometric.h"

namespace {

// Compressions of standard images that no camera uses for its raw data.
constexpr uint16_t kCcittRle = 2;
constexpr uint16_t kCcittFax3 = 3;
constexpr uint16_t kCcittFax4 = 4;
constexpr uint16_t kLzw = 5;
constexpr uint16_t kCcittRleWord = 32771;
constexpr uint16_t kPixarDeflate = 32946;
constexpr uint16_t kJbig = 34661;
constexpr uint16_t kSgiLogL = 34676;
constexpr uint16_t kSgiLogLuv = 34677;
constexpr uint16_t kLerc = 34887;
constexpr uint16_t kLzma = 34925;
constexpr uint16_t kZstd = 50000;
constexpr uint16_t kWebp = 50001;
// Compressions standard images share with some cameras' raw data.
constexpr uint16_t kOldJpeg = 6;
constexpr uint16_t kPackBits = 32773;

constexpr std::initializer_list<uint16_t> kStandardOnlyCompressions = {
    kCcittRle,     kCcittFax3,    kCcittFax4, kLzw,     kCompressionDeflate,
    kCcittRleWord, kPixarDeflate, kJbig,      kSgiLogL, kSgiLogLuv,
    kLerc,         kLzma,         kZstd,      kWebp};
// Code 7 is JPEG, lossless in a camera's raw data, baseline in a standard image.
constexpr std::initializer_list<uint16_t> kSharedCompressions = {
    kCompressionNone, kOldJpeg, kCompressionLosslessJpeg, kPackBits};

// Photometric codes of standard images; a camera's raw data uses other ones, or none of these
// but grey and RGB.
constexpr uint16_t kWhiteIsZero = 0;
constexpr uint16_t kBlackIsZero = 1;
constexpr uint16_t kPalette = 3;
constexpr uint16_t kMask = 4;
constexpr uint16_t kSeparated = 5;
constexpr uint16_t kCieLab = 8;
constexpr uint16_t kIccLab = 9;
constexpr uint16_t kItuLab = 10;
constexpr uint16_t kLogL = 32844;
constexpr uint16_t kLogLuv = 32845;

constexpr std::initializer_list<uint16_t> kStandardOnlyPhotometrics = {
    kPalette, kMask, kSeparated, kCieLab, kIccLab, kItuLab, kLogL, kLogLuv};
constexpr std::initializer_list<uint16_t> kSharedPhotometrics = {
    kWhiteIsZero, kBlackIsZero, kPhotometricRgb, kPhotometricYCbCr};

bool is_one_of(uint16_t code, std::initializer_list<uint16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool stores_image(const _TIFF_ImageData& ifd) { return first_piece_offset(ifd) != 0; }

bool standard_compression(uint16_t code) {
  return is_one_of(code, kStandardOnlyCompressions) || is_one_of(code, kSharedCompressions);
}

bool standard_photometric(uint16_t code) {
  return is_one_of(code, kStandardOnlyPhotometrics) || is_one_of(code, kSharedPhotometrics);
}

// Coded as standard images are coded, and possibly as a camera codes its raw data too.
bool coded_as_standard_image(const _TIFF_ImageData& ifd) {
  return standard_compression(ifd.compression) && standard_photometric(ifd.photometric);
}

// Coded as no camera codes its raw data.
bool coded_as_standard_image_only(const _TIFF_ImageData& ifd) {
  return coded_as_standard_image(ifd) && (is_one_of(ifd.compression, kStandardOnlyCompressions) ||
                                          is_one_of(ifd.photometric, kStandardOnlyPhotometrics));
}

}  // namespace

bool tiff_holds_no_raw_data(std::span<const _TIFF_ImageData* const> ifds) {
  const _TIFF_ImageData* first = nullptr;
  for (const _TIFF_ImageData* ifd : ifds) {
    if (ifd == nullptr || !stores_image(*ifd)) continue;
    if (!coded_as_standard_image(*ifd)) return false;
    if (first == nullptr) first = ifd;
  }
  return first != nullptr && coded_as_standard_image_only(*first);
}
