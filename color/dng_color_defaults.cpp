// The per-camera DNG colour defaults files and the cache of the last one read.

#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>

#include "color/dng_camera_color.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/trash.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

constexpr std::string_view kDefaultsFolder = "DNG Color Defaults";

// A camera name that is usable as a file name in one folder.
bool usable_name(const std::string& camera) {
  return !camera.empty() && camera != "." && camera != ".." &&
         camera.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::filesystem::path file_name(const std::string& camera) { return camera + ".plist"; }

std::filesystem::path user_defaults_folder() {
  return foundation::user_data_folder() / foundation::kApplicationFolderName / kDefaultsFolder;
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool is_file_entry(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The user's file, else the application's; a user file is taken even when it will not parse.
std::optional<std::filesystem::path> find_default_file(const std::string& camera) {
  if (!usable_name(camera)) return std::nullopt;
  if (const auto folder = user_defaults_folder(); is_folder(folder)) {
    if (const auto file = folder / file_name(camera); is_file_entry(file)) return file;
  }
  if (const auto folder = foundation::resources_folder() / kDefaultsFolder; is_folder(folder)) {
    if (const auto file = folder / file_name(camera); is_file_entry(file)) return file;
  }
  return std::nullopt;
}

struct DefaultCache {
  std::mutex lock;
  std::optional<std::string> camera;
  std::shared_ptr<QVDNGColorSpec> spec;
  void clear() {
    camera.reset();
    spec.reset();
  }
};

DefaultCache& default_cache() {
  static DefaultCache cache;
  return cache;
}

void clear_default_cache() {
  DefaultCache& cache = default_cache();
  std::lock_guard guard(cache.lock);
  cache.clear();
}

PlistValue matrix_value(const QVDNGColorSpec::Matrix& m) {
  PlistArray items;
  for (float v : m) items.emplace_back(v);
  return items;
}

bool read_float(const PlistDictionary& d, std::string_view key, float& field) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const auto number = found->second.to_real();
  if (!number) return false;
  field = static_cast<float>(*number);
  return true;
}

bool read_matrix(const PlistDictionary& d, std::string_view key,
                 std::optional<QVDNGColorSpec::Matrix>& block) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const PlistArray* items = found->second.as_array();
  if (!items || items->size() < 9) return false;
  QVDNGColorSpec::Matrix m;
  for (size_t i = 0; i < m.size(); ++i) {
    const auto number = (*items)[i].to_real();
    if (!number) return false;
    m[i] = static_cast<float>(*number);
  }
  block = m;
  return true;
}

bool read_illuminant(const PlistDictionary& d, std::string_view key, uint16_t& field) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const auto number = found->second.to_integer();
  if (!number || *number < 0 || *number > std::numeric_limits<uint16_t>::max()) return false;
  field = static_cast<uint16_t>(*number);
  return true;
}

}  // namespace

PlistDictionary QVDNGColorSpec::storeToDictionary() const {
  PlistDictionary d;
  // NaN differs from every default and is written.
  const auto put = [&](const char* key, float value, float standard) {
    if (!(value == standard)) d[key] = PlistValue(value);
  };
  if (uniqueCameraModel_) d["UniqueCameraModel"] = *uniqueCameraModel_;
  if (calibrationIlluminant1_ != 0) d["CalibrationIlluminant1"] = calibrationIlluminant1_;
  if (calibrationIlluminant2_ != 0) d["CalibrationIlluminant2"] = calibrationIlluminant2_;
  if (colorMatrix1_) d["ColorMatrix1"] = matrix_value(*colorMatrix1_);
  if (colorMatrix2_) d["ColorMatrix2"] = matrix_value(*colorMatrix2_);
  if (hasCameraCalibration1()) d["CameraCalibration1"] = matrix_value(*cameraCalibration1_);
  if (hasCameraCalibration2()) d["CameraCalibration2"] = matrix_value(*cameraCalibration2_);
  put("AnalogBalanceRed", analogBalance_[0], 1.0f);
  put("AnalogBalanceGreen", analogBalance_[1], 1.0f);
  put("AnalogBalanceBlue", analogBalance_[2], 1.0f);
  put("BaselineExposure", baselineExposure_, 0.0f);
  put("BaselineNoise", baselineNoise_, 1.0f);
  put("BaselineSharpness", baselineSharpness_, 1.0f);
  if (bayerGreenSplit_ != 0) d["BayerGreenSplit"] = bayerGreenSplit_;
  put("LinearResponseLimit", linearResponseLimit_, 1.0f);
  put("ChromaBlurRadius", chromaBlurRadius_, 0.0f);
  put("AntialiasStrength", antialiasStrength_, 0.0f);
  return d;
}

bool QVDNGColorSpec::loadFromDictionary(const PlistDictionary& d) {
  if (const auto model = d.find("UniqueCameraModel"); model != d.end()) {
    if (!model->second.as_string()) return false;
    uniqueCameraModel_ = *model->second.as_string();
  }
  float greenSplit = 0;
  const bool hasGreenSplit = d.find("BayerGreenSplit") != d.end();
  if (!read_illuminant(d, "CalibrationIlluminant1", calibrationIlluminant1_) ||
      !read_illuminant(d, "CalibrationIlluminant2", calibrationIlluminant2_) ||
      !read_matrix(d, "ColorMatrix1", colorMatrix1_) ||
      !read_matrix(d, "ColorMatrix2", colorMatrix2_) ||
      !read_matrix(d, "CameraCalibration1", cameraCalibration1_) ||
      !read_matrix(d, "CameraCalibration2", cameraCalibration2_) ||
      !read_float(d, "AnalogBalanceRed", analogBalance_[0]) ||
      !read_float(d, "AnalogBalanceGreen", analogBalance_[1]) ||
      !read_float(d, "AnalogBalanceBlue", analogBalance_[2]) ||
      !read_float(d, "BaselineExposure", baselineExposure_) ||
      !read_float(d, "BaselineNoise", baselineNoise_) ||
      !read_float(d, "BaselineSharpness", baselineSharpness_) ||
      !read_float(d, "BayerGreenSplit", greenSplit) ||
      !read_float(d, "LinearResponseLimit", linearResponseLimit_) ||
      !read_float(d, "ChromaBlurRadius", chromaBlurRadius_) ||
      !read_float(d, "AntialiasStrength", antialiasStrength_))
    return false;
  if (hasGreenSplit) {
    // Truncated toward zero; out-of-range values are held at the ends of the type.
    const double split = std::trunc(static_cast<double>(greenSplit));
    bayerGreenSplit_ = !(split > 0)            ? 0
                       : split >= 4294967295.0 ? std::numeric_limits<uint32_t>::max()
                                               : static_cast<uint32_t>(split);
  }
  return true;
}

bool QVDNGColorSpec::saveToFile(const std::filesystem::path& path) const {
  return foundation::write_property_list(path, PlistValue(storeToDictionary()));
}

bool QVDNGColorSpec::saveAsUserDefault() const {
  clear_default_cache();
  if (!uniqueCameraModel_ || !usable_name(*uniqueCameraModel_)) return false;
  const auto data = foundation::user_data_folder();
  if (!is_folder(data)) return false;
  const auto folder = user_defaults_folder();
  std::error_code error;
  if (!is_folder(folder) && !std::filesystem::create_directories(folder, error)) return false;
  return saveToFile(folder / file_name(*uniqueCameraModel_));
}

bool QVDNGColorSpec::hasDefaultDNGColorSpecForCamera(const std::string& camera) {
  return find_default_file(camera).has_value();
}

std::shared_ptr<QVDNGColorSpec> QVDNGColorSpec::getDefaultDNGColorSpecForCamera(
    const std::string& camera, bool clearCachedColorSpec) {
  DefaultCache& cache = default_cache();
  std::lock_guard guard(cache.lock);
  if (clearCachedColorSpec) {
    cache.clear();
    return nullptr;
  }
  if (cache.camera && cache.spec && *cache.camera == camera) return cache.spec;
  cache.clear();
  if (const auto file = find_default_file(camera)) {
    const auto list = foundation::read_property_list(*file);
    const PlistDictionary* dictionary = list ? list->as_dictionary() : nullptr;
    if (dictionary) {
      if (auto spec = initWithDictionary(*dictionary)) {
        cache.camera = camera;
        cache.spec = std::move(spec);
      }
    }
  }
  return cache.spec;
}

void QVDNGColorSpec::deleteUserDefaultDNGColorSpecForCamera(const std::string& camera) {
  clear_default_cache();
  if (!usable_name(camera)) return;
  const auto file = user_defaults_folder() / file_name(camera);
  if (!is_file_entry(file)) return;
  if (!foundation::move_to_trash(file)) {
    std::error_code error;
    std::filesystem::remove(file, error);
  }
}
