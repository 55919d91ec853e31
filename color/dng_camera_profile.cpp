/*
 * Reads a three-channel DNG camera profile from a file or from bytes in memory, and runs it over
 * interleaved 16-bit RGB buffers. The openers differ only in the stream and the magic number they
 * accept; read() then does the parsing and the validity check for all of them. Both renders go
 * through transform(), which wraps the caller's buffers as toolkit images and hands a render task
 * to the host. A gain table map is set separately from the profile and, once held, is passed to
 * every later render.
 */
#include "color/dng_camera_profile.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "color/dng_render_task.h"
#include "platform/dng/dng_camera_profile_info.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_gain_table_map.h"
#include "platform/dng/dng_profile_writer.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_temperature.h"
#include "rawdecoder/dng_bridge/qv_dng_abort_sniffer.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "rawdecoder/dng_bridge/qv_dng_host.h"

namespace {

// With a gain table map the map lifts the shadows, so the render's black comes down.
constexpr double kGainTableMapShadowsOffset = 4.0;
constexpr double kWhiteXYScale = 1000000.0;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Reads the file at `path` with `read`; null when it cannot be opened or read.
template <class Read>
std::shared_ptr<QVDNGCameraProfile> readFile(const char* path, Read read) {
  if (path == nullptr) return nullptr;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return nullptr;
  try {
    // The stream works on the handle owned by `file`. It is declared in the inner block, so it is
    // gone before the handle is closed.
    dng_file_stream stream(file.get());
    return read(stream);
  } catch (const dng_exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Rounds to the nearest millionth, halves away from zero. 0.3127 held as a float widens to about
// 0.3127000034; scaled, that is 312700.0034, which rounds to 312700 and comes back as 0.3127 in
// double precision.
double quantised(float coordinate) {
  const double scaled = static_cast<double>(coordinate) * kWhiteXYScale;
  const double r = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
  // Written as a negated range test so that NaN, which fails both comparisons, also throws here
  // instead of reaching the integer cast.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) ThrowOverflow("Overflow in Round_int32");
  return static_cast<int32_t>(r) / kWhiteXYScale;
}

dng_vector_3 vectorOf(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }

}  // namespace

std::shared_ptr<QVDNGCameraProfile> QVDNGCameraProfile::read(dng_stream& stream, uint16_t magic,
                                                             bool fromFile) {
  if (dng_camera_profile_info::ReadHeader(stream) != magic) return nullptr;
  dng_camera_profile_info info;
  info.ParseDirectory(stream, stream.Get_uint32());
  if (magic == kTIFFMagic && info.fColorPlanes != 3) return nullptr;
  auto result = std::make_shared<QVDNGCameraProfile>();
  result->fProfile.Parse(info);
  if (!result->fProfile.IsValid(3)) return nullptr;
  if (fromFile && magic == kTIFFMagic) {
    result->fProfile.SetWasReadFromDNG();
  } else if (fromFile) {
    result->fProfile.SetWasReadFromDisk();
  }
  return result;
}

QVDNGCameraProfile::QVDNGCameraProfile() = default;
QVDNGCameraProfile::~QVDNGCameraProfile() = default;

std::shared_ptr<QVDNGCameraProfile> QVDNGCameraProfile::initWithDcpFileAtPath(const char* path) {
  return readFile(path, [](dng_stream& stream) { return read(stream, kDCPMagic, true); });
}

std::shared_ptr<QVDNGCameraProfile> QVDNGCameraProfile::initWithDngFileAtPath(const char* path) {
  return readFile(path, [](dng_stream& stream) { return read(stream, kTIFFMagic, true); });
}

std::shared_ptr<QVDNGCameraProfile> QVDNGCameraProfile::initWithFileAtPath(const char* path) {
  return readFile(path, [](dng_stream& stream) -> std::shared_ptr<QVDNGCameraProfile> {
    // The magic is read here to choose the kind, and read() calls ReadHeader again on the same
    // stream, so this depends on ReadHeader starting from the top whatever the position.
    const uint16_t magic = dng_camera_profile_info::ReadHeader(stream);
    if (magic != kTIFFMagic && magic != kDCPMagic) return nullptr;
    return read(stream, magic, true);
  });
}

std::shared_ptr<QVDNGCameraProfile> QVDNGCameraProfile::initWithData(
    std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  try {
    dng_stream stream(data.data(), data.size());
    return read(stream, kDCPMagic, false);
  } catch (const dng_exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::vector<uint8_t> QVDNGCameraProfile::getCameraProfileAsData() const {
  try {
    return WriteExtendedColorProfile(fProfile, true);
  } catch (const dng_exception&) {
    return {};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

std::string QVDNGCameraProfile::prettyName() const {
  const std::string model = cameraModel();
  if (!model.empty()) return "DNG Camera Profile (" + model + ": " + name() + ")";
  return "DNG Camera Profile (" + name() + ")";
}

bool QVDNGCameraProfile::hasLookTable() const {
  const dng_hue_sat_map& table = fProfile.LookTable();
  // One hue or value division is enough, but saturation needs two: a 1 x 2 x 1 table passes the
  // size tests and a 90 x 1 x 16 one does not.
  return table.HueDivisions() > 0 && table.SatDivisions() > 1 && table.ValDivisions() > 0 &&
         table.IsValid();
}

void QVDNGCameraProfile::setGainTableMapFromData(std::span<const uint8_t> data, bool bigEndian,
                                                 double baselineExposure) {
  try {
    dng_stream stream(data.data(), data.size());
    stream.SetBigEndian(bigEndian);
    // The map is parsed before either field is assigned, so a throw leaves the old map paired with
    // its own baseline exposure.
    fGainTableMap = dng_gain_table_map::GetStream(stream);
    fGainTableMapBaselineExposure = baselineExposure;
  } catch (const dng_exception&) {
  } catch (const std::bad_alloc&) {
  }
}

std::array<double, 2> QVDNGCameraProfile::getXYforTemperature(float temperature,
                                                              float tint) const {
  try {
    const dng_xy_coord xy = dng_temperature(temperature, tint).Get_xy_coord();
    return {xy.x, xy.y};
  } catch (const dng_exception&) {
    return {0.0, 0.0};
  }
}

ProfileRenderStatus QVDNGCameraProfile::colorTransformImageBuffer(
    const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
    const DngProfileRenderInputs& inputs, bool applyToneCurve,
    const std::atomic<int32_t>* cancelFlag) const {
  return transform(source, destination, width, height, inputs, true, applyToneCurve, cancelFlag);
}

ProfileRenderStatus QVDNGCameraProfile::colorTransformPreExposureImageBuffer(
    const uint16_t* source, uint16_t* destination, uint64_t width, uint64_t height,
    const DngProfileRenderInputs& inputs, const std::atomic<int32_t>* cancelFlag) const {
  return transform(source, destination, width, height, inputs, false, false, cancelFlag);
}

// Both buffers hold `height` rows of width * 3 samples with no padding between rows. Nothing here
// restores `destination` after a cancelled or failed run, so its contents count only with
// kProfileRenderDone.
ProfileRenderStatus QVDNGCameraProfile::transform(const uint16_t* source, uint16_t* destination,
                                                  uint64_t width, uint64_t height,
                                                  const DngProfileRenderInputs& inputs, bool whole,
                                                  bool applyToneCurve,
                                                  const std::atomic<int32_t>* cancelFlag) const {
  try {
    qv_dng_host host;
    const dng_xy_coord white{quantised(inputs.whiteXY[0]), quantised(inputs.whiteXY[1])};
    // Testing width by itself first keeps width * 3 from wrapping in 64 bits. The row step must
    // fit a signed 32-bit value, so the widest image accepted is 715827882 pixels.
    if (width > INT32_MAX || height > INT32_MAX || width * 3 > INT32_MAX)
      ThrowOverflow("Overflow in dng_rect constructor");
    const dng_rect bounds(0, 0, static_cast<int32_t>(height), static_cast<int32_t>(width));
    const auto rowStep = static_cast<int32_t>(width * 3);
    qv_dng_buffer_image src(bounds, 3, const_cast<uint16_t*>(source), rowStep, 3);
    qv_dng_buffer_image dst(bounds, 3, destination, rowStep, 3);
    // With a map, shadows of 5 go into the whole render as 1; the pre-exposure render gets 5
    // either way.
    const double shadows =
        whole && fGainTableMap ? inputs.shadows - kGainTableMapShadowsOffset : inputs.shadows;
    std::unique_ptr<qv_dng_render_task> task;
    // The task type cannot be deduced from an argument, so it is named in the operator() calls
    // below; one argument list then serves both tasks.
    const auto make = [&]<class Task>() {
      return std::make_unique<Task>(
          src, dst, fProfile, vectorOf(inputs.analogBalance), white, inputs.exposure, shadows,
          inputs.baselineExposure, inputs.stage3Gain, inputs.shadowScale,
          vectorOf(inputs.whiteRGB), inputs.colorimetricReference, applyToneCurve,
          fGainTableMap.get());
    };
    if (whole) {
      task = make.operator()<qv_dng_render_task>();
    } else {
      task = make.operator()<qv_dng_render_task_pre_exp>();
    }
    std::unique_ptr<qv_dng_abort_sniffer> sniffer;
    // The host gets a bare pointer, so the sniffer is kept here until the task has run. Without a
    // cancel flag that pointer is null.
    if (cancelFlag) sniffer = std::make_unique<qv_dng_abort_sniffer>(cancelFlag);
    host.SetSniffer(sniffer.get());
    host.PerformAreaTask(*task, bounds);
    return kProfileRenderDone;
  } catch (const dng_exception& error) {
    // Cancelling unwinds as a toolkit exception, and only its error code tells it from a failure.
    return error.ErrorCode() == dng_error_user_canceled ? kProfileRenderCancelled
                                                        : kProfileRenderFailed;
  } catch (const std::bad_alloc&) {
    return kProfileRenderFailed;
  }
}
