#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/dng_matrix.h"

class dng_stream;

// DNG tags that describe a camera profile.
enum : uint32_t {
  tcUniqueCameraModel = 50708,
  tcColorMatrix1 = 50721,
  tcColorMatrix2 = 50722,
  tcCameraCalibration1 = 50723,
  tcCameraCalibration2 = 50724,
  tcCalibrationIlluminant1 = 50778,
  tcCalibrationIlluminant2 = 50779,
  tcCameraCalibrationSignature = 50931,
  tcProfileCalibrationSignature = 50932,
  tcProfileName = 50936,
  tcProfileHueSatMapDims = 50937,
  tcProfileHueSatMapData1 = 50938,
  tcProfileHueSatMapData2 = 50939,
  tcProfileToneCurve = 50940,
  tcProfileEmbedPolicy = 50941,
  tcProfileCopyright = 50942,
  tcForwardMatrix1 = 50964,
  tcForwardMatrix2 = 50965,
  tcProfileLookTableDims = 50981,
  tcProfileLookTableData = 50982,
  tcProfileHueSatMapEncoding = 51107,
  tcProfileLookTableEncoding = 51108,
  tcBaselineExposureOffset = 51109,
  tcDefaultBlackRender = 51110,
};

// Magic number of a DNG camera profile file ("RC" in a little-endian file).
inline constexpr uint16_t kDCPMagic = 0x4352;
inline constexpr uint16_t kTIFFMagic = 42;

// The profile tags of one directory as read, before they become a dng_camera_profile. Every
// count, offset and dimension comes from the file: reads are bounded by the stream and tables
// are taken only when their data matches their dimensions.
class dng_camera_profile_info {
 public:
  // Sets the stream's byte order from its first two bytes ("II" or "MM"; anything else throws
  // the bad-format error) and answers the magic number after them. The offset of the first
  // directory follows.
  static uint16_t ReadHeader(dng_stream& stream);
  // The entries of the directory at `offset`, each handed to ParseTag with parent code 0.
  void ParseDirectory(dng_stream& stream, uint64_t offset);
  // One tag whose values start at the stream's position; false for a tag it does not take.
  bool ParseTag(dng_stream& stream, uint32_t parentCode, uint32_t tagCode, uint32_t tagType,
                uint32_t tagCount);

  uint32_t fColorPlanes = 0;
  uint32_t fCalibrationIlluminant1 = 0;
  uint32_t fCalibrationIlluminant2 = 0;
  bool fHasColorMatrix1 = false, fHasColorMatrix2 = false;
  bool fHasForwardMatrix1 = false, fHasForwardMatrix2 = false;
  dng_matrix_3by3 fColorMatrix1, fColorMatrix2, fForwardMatrix1, fForwardMatrix2;
  // A DNG's calibrations of its individual camera; they belong to the profile only when the
  // two signatures agree (both absent counts as agreeing).
  bool fHasCameraCalibration1 = false, fHasCameraCalibration2 = false;
  dng_matrix_3by3 fCameraCalibration1, fCameraCalibration2;
  std::string fCameraCalibrationSignature;
  std::string fProfileCalibrationSignature;
  std::string fProfileName;
  std::string fProfileCopyright;
  std::string fUniqueCameraModel;
  uint32_t fEmbedPolicy = 0;
  uint32_t fHueSatMapDims[3] = {0, 0, 0};
  std::vector<float> fHueSatDeltas1, fHueSatDeltas2;  // three floats an entry
  uint32_t fHueSatMapEncoding = 0;
  uint32_t fLookTableDims[3] = {0, 0, 0};
  std::vector<float> fLookTableData;
  uint32_t fLookTableEncoding = 0;
  std::vector<float> fToneCurve;
  int32_t fBaselineExposureOffsetN = 0, fBaselineExposureOffsetD = 0;
  uint32_t fDefaultBlackRender = 0;
};
