/*
 * Carries a DNG file's colour description, from decoded tags or a stored dictionary, into a
 * QV_DNGColorProfile and answers white balance and camera matrix questions through it. Both
 * factories fill the spec first, then create the profile and hand it the values in
 * setupDNGProfile. Later queries go to the profile when the spec has a colour matrix; otherwise
 * fixed neutral answers are given.
 */
#include "color/dng_camera_color.h"

#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/tiff_rational.h"

namespace {

constexpr double kFallbackTemperature = 5500.0;

// A null pointer leaves the block empty, which later reads as "not given"; otherwise the pointer
// must lead to a full matrix of values.
void takeMatrix(const _TIFFSRational* values, std::optional<QVDNGColorSpec::Matrix>& block) {
  if (!values) return;
  QVDNGColorSpec::Matrix m;
  for (size_t i = 0; i < m.size(); ++i) m[i] = rational_quotient(values[i]);
  block = m;
}

// A rational that is not set leaves the field at the value it already has.
template <class Rational>
void takeQuotient(const Rational& r, float& field) {
  if (rational_is_set(r)) field = rational_quotient(r);
}

// Indices 0, 4 and 8 are the diagonal of the row-major matrix. The comparison is exact, so a
// nearly identical matrix still counts as a real calibration.
bool isIdentity(const QVDNGColorSpec::Matrix& m) {
  for (size_t i = 0; i < m.size(); ++i)
    if (!(m[i] == (i % 4 == 0 ? 1.0f : 0.0f))) return false;
  return true;
}

void identity(double m[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

}  // namespace

// Gives nullptr for null data and also when the profile refuses one of the matrices.
std::shared_ptr<QVDNGColorSpec> QVDNGColorSpec::initWithDNGImageData(const _DNG_ImageData* data,
                                                                     uint16_t, uint16_t) {
  if (!data) return nullptr;
  auto spec = std::make_shared<QVDNGColorSpec>();
  if (data->unique_camera_model) spec->uniqueCameraModel_ = data->unique_camera_model;
  spec->calibrationIlluminant1_ = data->calibration_illuminant1;
  spec->calibrationIlluminant2_ = data->calibration_illuminant2;
  takeMatrix(data->color_matrix1, spec->colorMatrix1_);
  takeMatrix(data->color_matrix2, spec->colorMatrix2_);
  takeMatrix(data->camera_calibration1, spec->cameraCalibration1_);
  takeMatrix(data->camera_calibration2, spec->cameraCalibration2_);
  if (data->analog_balance)
    for (size_t c = 0; c < 3; ++c) takeQuotient(data->analog_balance[c], spec->analogBalance_[c]);
  takeQuotient(data->baseline_exposure, spec->baselineExposure_);
  takeQuotient(data->baseline_noise, spec->baselineNoise_);
  takeQuotient(data->baseline_sharpness, spec->baselineSharpness_);
  takeQuotient(data->linear_response_limit, spec->linearResponseLimit_);
  takeQuotient(data->chroma_blur_radius, spec->chromaBlurRadius_);
  takeQuotient(data->anti_alias_strength, spec->antialiasStrength_);
  spec->bayerGreenSplit_ = data->bayer_green_split;
  spec->dngProfile_ = std::make_unique<QV_DNGColorProfile>();
  if (!spec->setupDNGProfile()) return nullptr;
  return spec;
}

std::shared_ptr<QVDNGColorSpec> QVDNGColorSpec::initWithDictionary(
    const foundation::PlistDictionary& dictionary) {
  auto spec = std::make_shared<QVDNGColorSpec>();
  if (!spec->loadFromDictionary(dictionary)) return nullptr;
  spec->dngProfile_ = std::make_unique<QV_DNGColorProfile>();
  if (!spec->setupDNGProfile()) return nullptr;
  return spec;
}

// An identity calibration changes nothing, so it is treated like an absent one and not passed to
// the profile.
bool QVDNGColorSpec::hasCameraCalibration1() const {
  return cameraCalibration1_ && !isIdentity(*cameraCalibration1_);
}

bool QVDNGColorSpec::hasCameraCalibration2() const {
  return cameraCalibration2_ && !isIdentity(*cameraCalibration2_);
}

// Row-major: m[1][2] comes from element 5. An empty block becomes all zeros, not identity, so
// callers check for presence first.
void QVDNGColorSpec::widen(const std::optional<Matrix>& block, double m[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = block ? (*block)[static_cast<size_t>(i * 3 + j)] : 0.0;
}

void QVDNGColorSpec::getAnalogBalanceRed(double* red, double* green, double* blue) const {
  *red = analogBalance_[0];
  *green = analogBalance_[1];
  *blue = analogBalance_[2];
}

// Updates the spec and the profile together, so that later answers use the same balance the getter
// reports.
void QVDNGColorSpec::setAnalogBalanceRed(float red, float green, float blue) {
  analogBalance_ = {red, green, blue};
  if (dngProfile_) dngProfile_->setAnalogBalanceRed(red, green, blue);
}

// Copies the spec's values into the profile; false when there is no profile or it refuses a
// matrix.
bool QVDNGColorSpec::setupDNGProfile() {
  if (!dngProfile_) return false;
  QV_DNGColorProfile& profile = *dngProfile_;
  bool taken = true;
  const auto pass = [&](bool present, const std::optional<Matrix>& block,
                        bool (QV_DNGColorProfile::*set)(const double[3][3])) {
    if (!present) return;
    double m[3][3];
    widen(block, m);
    // The setter stands before the && so that it runs even after an earlier refusal; the other way
    // round, one failure would skip all later matrices.
    taken = (profile.*set)(m) && taken;
  };
  profile.setCalibrationIlluminant1(calibrationIlluminant1_);
  pass(hasColorMatrix1(), colorMatrix1_, &QV_DNGColorProfile::setColorMatrix1);
  pass(hasCameraCalibration1(), cameraCalibration1_, &QV_DNGColorProfile::setCameraCalibration1);
  // Illuminant 0 means there is no second set, and its matrices are then not passed on.
  if (calibrationIlluminant2_ != 0) {
    profile.setCalibrationIlluminant2(calibrationIlluminant2_);
    pass(hasColorMatrix2(), colorMatrix2_, &QV_DNGColorProfile::setColorMatrix2);
    pass(hasCameraCalibration2(), cameraCalibration2_, &QV_DNGColorProfile::setCameraCalibration2);
  }
  profile.setAnalogBalanceRed(analogBalance_[0], analogBalance_[1], analogBalance_[2]);
  return taken;
}

// Separates "nothing to compute from", where the fixed answers count as success, from a profile
// that failed.
bool QVDNGColorSpec::answersFromProfile() const {
  return dngProfile_ && (hasColorMatrix1() || hasColorMatrix2());
}

// Without a colour matrix the result is 5500 and tint 0 with true. When the profile has one but
// cannot answer, the same values are written and the result is false, so callers must check it to
// tell a fallback from a failure.
bool QVDNGColorSpec::getTempAndTintForRed(double red, double green, double blue,
                                          double* temperature, double* tint) const {
  if (answersFromProfile() &&
      dngProfile_->getTempAndTintForRed(red, green, blue, temperature, tint))
    return true;
  *temperature = kFallbackTemperature;
  *tint = 0.0;
  return !answersFromProfile();
}

// On fallback the white is equal channels of 1.0, with the same meaning of the result as in
// getTempAndTintForRed.
bool QVDNGColorSpec::getWhiteRGBFor_x(double x, double y, double* red, double* green,
                                      double* blue) const {
  if (answersFromProfile() && dngProfile_->getWhiteRGBFor_x(x, y, red, green, blue)) return true;
  *red = *green = *blue = 1.0;
  return !answersFromProfile();
}

bool QVDNGColorSpec::getWhiteRGBForTemp(double temperature, double tint, double* red, double* green,
                                        double* blue) const {
  if (answersFromProfile() && dngProfile_->getWhiteRGBForTemp(temperature, tint, red, green, blue))
    return true;
  *red = *green = *blue = 1.0;
  return !answersFromProfile();
}

bool QVDNGColorSpec::getCameraToRIMM(double m[3][3], double red, double green, double blue) const {
  if (answersFromProfile() && dngProfile_->getCameraToRIMM(m, red, green, blue)) return true;
  // Overwrites whatever a failed profile call may have left in m, so the caller gets a usable
  // matrix even with false.
  identity(m);
  return !answersFromProfile();
}
