/*
 * Reads two kinds of curve file into flat knot lists and writes one of them. Both readers start
 * from identity curves, overwrite those the file describes and check each parsed list with
 * is_valid_knot_list, returning a failure status and no curves at the first bad one. A curves file
 * stores a knot's output ahead of its input while the lists hold the input first, so reader and
 * writer both swap the pair.
 */
#include "app/settingspanel/curve_files.h"

#include <array>

#include "app/settingspanel/curve_knots.h"
#include "platform/codec/byte_reader.h"

namespace {

constexpr uint16_t kCurvesFileVersion = 1;
constexpr uint64_t kCurvesFileMinBytes = 4;

constexpr uint64_t kTransferFunctionMinBytes = 114;
constexpr int16_t kTransferFunctionMinVersion = 4;
constexpr int16_t kTransferLevelUnset = -1;
constexpr int16_t kTransferLevelMax = 1000;  // tenths of a percent
// Where the thirteen levels stand, as fractions of the input range.
constexpr std::array<float, 13> kTransferLevelInputs = {
    0.0f, 0.05f, 0.10f, 0.20f, 0.30f, 0.40f, 0.50f, 0.60f, 0.70f, 0.80f, 0.90f, 0.95f, 1.0f};

std::vector<SettingsCurve> identity_curves(size_t count) {
  std::vector<SettingsCurve> curves(count);
  for (SettingsCurve& curve : curves) reset_to_identity(curve);
  return curves;
}

CurveFileContents failure(CurveFileStatus status) { return {status, {}}; }

}  // namespace

CurveFileContents read_curves_file(std::span<const uint8_t> bytes, size_t count) {
  if (bytes.size() < kCurvesFileMinBytes) return failure(CurveFileStatus::TooShort);
  // A trailing odd byte is no part of any word.
  ByteReader reader(bytes.data(), bytes.size() & ~uint64_t{1}, kByteOrderMotorola);
  reader.u16();  // version, whatever it says
  uint16_t announced = reader.u16();
  if (announced == 0) return failure(CurveFileStatus::NotCurvesFile);
  std::vector<SettingsCurve> curves = identity_curves(count);
  if (reader.remaining() == 0) return {CurveFileStatus::Ok, std::move(curves)};
  // Records beyond the family's size stay unread, and curves past the announced number keep the
  // identity set above.
  size_t records = std::min<size_t>(announced, count);
  for (size_t c = 0; c < records; ++c) {
    uint16_t points = reader.u16();
    if (reader.overrun()) return failure(CurveFileStatus::NotCurvesFile);
    if (points == 0) continue;
    // Each point takes four bytes, and testing for them all here means the loop below cannot run
    // out of data: three points need 12 bytes.
    if (points < kMinCurveFileKnots || reader.remaining() < uint64_t{points} * 4) {
      return failure(CurveFileStatus::NotCurvesFile);
    }
    SettingsCurve knots;
    knots.reserve(size_t{points} * 2);
    for (uint16_t p = 0; p < points; ++p) {
      // The words 130, 120 become the knot (120, 130).
      int16_t output = reader.s16();
      int16_t input = reader.s16();
      knots.push_back(input);
      knots.push_back(output);
    }
    if (!is_valid_knot_list(knots)) return failure(CurveFileStatus::NotCurvesFile);
    curves[c] = std::move(knots);
  }
  return {CurveFileStatus::Ok, std::move(curves)};
}

CurveFileContents read_transfer_function_file(std::span<const uint8_t> bytes, size_t count) {
  ByteReader reader(bytes.data(), bytes.size(), kByteOrderMotorola);
  // The size test comes first so that a short file is refused without a read. Reading the version
  // also moves the reader on to the first level.
  if (bytes.size() < kTransferFunctionMinBytes || reader.s16() < kTransferFunctionMinVersion) {
    return failure(CurveFileStatus::NotTransferFunction);
  }
  std::vector<SettingsCurve> curves = identity_curves(count);
  SettingsCurve master;
  for (float fraction : kTransferLevelInputs) {
    int16_t level = reader.s16();
    if (level == kTransferLevelUnset) continue;
    if (level < 0 || level > kTransferLevelMax)
      return failure(CurveFileStatus::NotTransferFunction);
    // Both coordinates are rounded by adding a half and truncating: fraction 0.05 with level 250
    // gives 13.25 and 64.25, hence the knot (13, 64).
    master.push_back(static_cast<int>(static_cast<double>(fraction) * 255.0 + 0.5));
    master.push_back(static_cast<int>(level * 0.255 + 0.5));
  }
  // All levels unset leave the identity; a single set level is no curve.
  if (!master.empty()) {
    // The inputs rise and the outputs stay within 255 by construction, so this fails only for a
    // lone level.
    if (!is_valid_knot_list(master)) return failure(CurveFileStatus::NotTransferFunction);
    // Needs a count of at least one.
    curves[0] = std::move(master);
  }
  return {CurveFileStatus::Ok, std::move(curves)};
}

std::vector<uint8_t> write_curves_file(std::span<const SettingsCurve* const> curves) {
  std::vector<uint8_t> bytes;
  auto word = [&bytes](int32_t value) {
    auto w = static_cast<uint16_t>(static_cast<int16_t>(value));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
  };
  word(kCurvesFileVersion);
  word(static_cast<int32_t>(curves.size()));
  for (const SettingsCurve* curve : curves) {
    size_t knots = curve->size() / 2;
    // One unfit curve discards the bytes gathered so far, so the caller gets a complete file or
    // nothing.
    if (!is_valid_knot_list(*curve) || knots < kMinCurveFileKnots || knots > kMaxCurveFileKnots) {
      return {};
    }
    word(static_cast<int32_t>(knots));
    for (size_t i = 0; i < curve->size(); i += 2) {
      // The cast drops the fraction, so 127.9 is stored as 127.
      word(static_cast<int32_t>((*curve)[i + 1]));
      word(static_cast<int32_t>((*curve)[i]));
    }
  }
  return bytes;
}
