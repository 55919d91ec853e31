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
bool usableName(const std::string& camera) {
  // The view is built with its length, 2, so the NUL is searched for as well; a bare literal would
  // end at it. A slash would lead out of the folder, so "A/B" is refused.
  return !camera.empty() && camera != "." && camera != ".." &&
         camera.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::filesystem::path fileName(const std::string& camera) { return camera + ".plist"; }

std::filesystem::path userDefaultsFolder() {
  return foundation::user_data_folder() / foundation::kApplicationFolderName / kDefaultsFolder;
}

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool isFileEntry(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The user's file, else the application's; a user file is taken even when it will not parse.
std::optional<std::filesystem::path> findDefaultFile(const std::string& camera) {
  if (!usableName(camera)) return std::nullopt;
  if (const auto folder = userDefaultsFolder(); isFolder(folder)) {
    if (const auto file = folder / fileName(camera); isFileEntry(file)) return file;
  }
  if (const auto folder = foundation::resources_folder() / kDefaultsFolder; isFolder(folder)) {
    if (const auto file = folder / fileName(camera); isFileEntry(file)) return file;
  }
  return std::nullopt;
}

// Holds one entry: `camera` and `spec` are set and cleared together under `lock`. clear() does not
// lock, so its caller must hold the lock.
struct DefaultCache {
  std::mutex lock;
  std::optional<std::string> camera;
  std::shared_ptr<QVDNGColorSpec> spec;
  void clear() {
    camera.reset();
    spec.reset();
  }
};

DefaultCache& defaultCache() {
  static DefaultCache cache;
  return cache;
}

// Takes the lock itself, so it must not be called while the lock is held: std::mutex is not
// recursive. Code that already holds it calls cache.clear() directly.
void clearDefaultCache() {
  DefaultCache& cache = defaultCache();
  std::lock_guard guard(cache.lock);
  cache.clear();
}

PlistValue matrixValue(const QVDNGColorSpec::Matrix& m) {
  PlistArray items;
  for (float v : m) items.emplace_back(v);
  return items;
}

// A missing key is a success that leaves `field` as it was; only a value that is not a number
// fails. readMatrix and readIlluminant treat missing keys the same way.
bool readFloat(const PlistDictionary& d, std::string_view key, float& field) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const auto number = found->second.to_real();
  if (!number) return false;
  field = static_cast<float>(*number);
  return true;
}

bool readMatrix(const PlistDictionary& d, std::string_view key,
                 std::optional<QVDNGColorSpec::Matrix>& block) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const PlistArray* items = found->second.as_array();
  if (!items || items->size() < 9) return false;
  // Filled aside and assigned at the end, so an entry that is not a number leaves `block`
  // untouched. Entries past the ninth are ignored.
  QVDNGColorSpec::Matrix m;
  for (size_t i = 0; i < m.size(); ++i) {
    const auto number = (*items)[i].to_real();
    if (!number) return false;
    m[i] = static_cast<float>(*number);
  }
  block = m;
  return true;
}

bool readIlluminant(const PlistDictionary& d, std::string_view key, uint16_t& field) {
  const auto found = d.find(key);
  if (found == d.end()) return true;
  const auto number = found->second.to_integer();
  // The range is tested before narrowing: 65536 would otherwise wrap to 0, the value of a new
  // object.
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
  if (colorMatrix1_) d["ColorMatrix1"] = matrixValue(*colorMatrix1_);
  if (colorMatrix2_) d["ColorMatrix2"] = matrixValue(*colorMatrix2_);
  // An exact identity calibration is left out like an absent one, so after a store and a load into
  // a new object it is absent.
  if (hasCameraCalibration1()) d["CameraCalibration1"] = matrixValue(*cameraCalibration1_);
  if (hasCameraCalibration2()) d["CameraCalibration2"] = matrixValue(*cameraCalibration2_);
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

// Missing keys keep the object's present values, so earlier settings show through unless the
// object is new. Values go into the fields alone; dngProfile_ is not touched here.
bool QVDNGColorSpec::loadFromDictionary(const PlistDictionary& d) {
  if (const auto model = d.find("UniqueCameraModel"); model != d.end()) {
    if (!model->second.as_string()) return false;
    uniqueCameraModel_ = *model->second.as_string();
  }
  float greenSplit = 0;
  // greenSplit stays 0 when the key is missing; without this flag that 0 would overwrite the
  // field.
  const bool hasGreenSplit = d.find("BayerGreenSplit") != d.end();
  if (!readIlluminant(d, "CalibrationIlluminant1", calibrationIlluminant1_) ||
      !readIlluminant(d, "CalibrationIlluminant2", calibrationIlluminant2_) ||
      !readMatrix(d, "ColorMatrix1", colorMatrix1_) ||
      !readMatrix(d, "ColorMatrix2", colorMatrix2_) ||
      !readMatrix(d, "CameraCalibration1", cameraCalibration1_) ||
      !readMatrix(d, "CameraCalibration2", cameraCalibration2_) ||
      !readFloat(d, "AnalogBalanceRed", analogBalance_[0]) ||
      !readFloat(d, "AnalogBalanceGreen", analogBalance_[1]) ||
      !readFloat(d, "AnalogBalanceBlue", analogBalance_[2]) ||
      !readFloat(d, "BaselineExposure", baselineExposure_) ||
      !readFloat(d, "BaselineNoise", baselineNoise_) ||
      !readFloat(d, "BaselineSharpness", baselineSharpness_) ||
      !readFloat(d, "BayerGreenSplit", greenSplit) ||
      !readFloat(d, "LinearResponseLimit", linearResponseLimit_) ||
      !readFloat(d, "ChromaBlurRadius", chromaBlurRadius_) ||
      !readFloat(d, "AntialiasStrength", antialiasStrength_))
    return false;
  if (hasGreenSplit) {
    // Truncated toward zero; out-of-range values are held at the ends of the type.
    const double split = std::trunc(static_cast<double>(greenSplit));
    // The negated test sends NaN to 0 along with negatives, and the upper test keeps the cast in
    // range: 2.9 gives 2, -3 gives 0 and 5e9 gives 4294967295.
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
  clearDefaultCache();
  if (!uniqueCameraModel_ || !usableName(*uniqueCameraModel_)) return false;
  const auto data = foundation::user_data_folder();
  // The user data folder itself has to exist already; only folders below it are created.
  if (!isFolder(data)) return false;
  const auto folder = userDefaultsFolder();
  std::error_code error;
  // create_directories answers false for a folder that is already there, so it is called only when
  // the folder is missing.
  if (!isFolder(folder) && !std::filesystem::create_directories(folder, error)) return false;
  return saveToFile(folder / fileName(*uniqueCameraModel_));
}

// Looks for the file without parsing it, so true here does not rule out null from
// getDefaultDNGColorSpecForCamera.
bool QVDNGColorSpec::hasDefaultDNGColorSpecForCamera(const std::string& camera) {
  return findDefaultFile(camera).has_value();
}

std::shared_ptr<QVDNGColorSpec> QVDNGColorSpec::getDefaultDNGColorSpecForCamera(
    const std::string& camera, bool clearCachedColorSpec) {
  DefaultCache& cache = defaultCache();
  // Held through the file read, so callers on other threads wait and can then use the entry just
  // loaded. The specification returned is the cached object itself, shared by callers that ask for
  // the same camera.
  std::lock_guard guard(cache.lock);
  // Clearing ignores `camera` and answers null; it takes a second call with false to load the
  // file.
  if (clearCachedColorSpec) {
    cache.clear();
    return nullptr;
  }
  if (cache.camera && cache.spec && *cache.camera == camera) return cache.spec;
  // The old entry goes before the search, so a camera without a usable file empties the cache and
  // gets null. Such misses are not remembered: the next call searches the disk again.
  cache.clear();
  if (const auto file = findDefaultFile(camera)) {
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
  clearDefaultCache();
  if (!usableName(camera)) return;
  // Only the user's file is removed, so an application default for the camera takes effect again.
  const auto file = userDefaultsFolder() / fileName(camera);
  if (!isFileEntry(file)) return;
  // Deleting outright is the fallback when the trash refuses the file, and an error there is
  // dropped.
  if (!foundation::move_to_trash(file)) {
    std::error_code error;
    std::filesystem::remove(file, error);
  }
}
