/*
 * Turns a parsed lens-correction packet into distortion and vignetting records. Only the parsed
 * tree and the entry count are kept, and queries go back to the tree. A property is reached by
 * composing a path from entry, model structure and field name, then reading the tree there; an
 * empty path stands for absent. The two focal-length lookups each hand bracket a local Lookup that
 * says which entries qualify, reads one and blends two. bracket picks up to four entries and
 * reduces them to one record. Distortion records carry model 0 when they hold nothing to apply.
 */
#include "lens/lens_profile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kStCamera[] = "http://ns.adobe.com/photoshop/1.0/camera-profile";
constexpr char kProfilesArray[] = "CameraProfiles";
constexpr double kClosestFocalLength = 0.0;
constexpr double kFarthestFocalLength = 100000.0;
constexpr double kFarthestSecondValue = 900000.0;
// A perspective model's first radial coefficient is not used below this.
constexpr double kLowestFirstRadial = -0.7;

struct ModelName {
  const char* field;
  uint8_t code;
};
// The first field found in an entry decides its model, so the order matters if an entry holds
// several. The codes equal the kLensModel constants in lens_warp.h, and the two sets must change
// together.
constexpr ModelName kModels[] = {{"PerspectiveModel", 1}, {"FisheyeModel", 2}, {"PTLensModel", 100}};
constexpr uint8_t kPerspective = 1;
constexpr uint8_t kFisheye = 2;
constexpr uint8_t kPTLens = 100;

// The two-pass bracket both lookups share: entries around the focal length first, then
// within each focal-length group around the second quantity (aperture or focus distance).
template <typename Record, typename Lookup>
std::optional<Record> bracket(int32_t count, double focal, double second, const Lookup& lookup) {
  // Both bounds start at the ends of the range. With entries at 24, 35 and 70 and a focal length
  // of 50 they close in to 35 and 70. At 20, low stays 0, no entry sits there, and only the upper
  // group fills.
  double low = kClosestFocalLength;
  double high = kFarthestFocalLength;
  for (int32_t e = 1; e <= count; ++e) {
    if (!lookup.qualifies(e)) continue;
    const std::optional<double> fl = lookup.focal(e);
    if (!fl) continue;
    // An exact match puts high back to its starting value, so a longer focal length already seen
    // no longer forms a second group.
    if (*fl == focal) {
      low = *fl;
      high = kFarthestFocalLength;
      break;
    }
    if (*fl < focal && *fl > low)
      low = *fl;
    else if (focal < *fl && *fl < high)
      high = *fl;
  }
  // Entries count from 1, so 0 marks a side with no neighbour. Group 0 takes the entries at low,
  // group 1 those at high.
  struct Group {
    int32_t lower = 0, upper = 0;
    double lowerValue = 0.0, upperValue = kFarthestSecondValue;
  } groups[2];
  for (int32_t e = 1; e <= count; ++e) {
    if (!lookup.qualifies(e)) continue;
    const std::optional<double> fl = lookup.focal(e);
    // Exact comparison of doubles works because low and high are copies of values that this same
    // lookup gave in the first pass.
    if (!fl || (*fl != low && *fl != high)) continue;
    Group& g = groups[*fl == low ? 0 : 1];
    const double q = lookup.second(e);
    // An exact match closes the group. With the lower value at second and the upper value at 0, no
    // later entry passes the tests below for a second of 0 or more; only another exact match
    // replaces it.
    if (q == second) {
      g.lower = e;
      g.lowerValue = q;
      g.upper = 0;
      g.upperValue = 0.0;
    } else if (q < second && q > g.lowerValue) {
      // The strict test keeps 0 out as a lower neighbour, so an entry without an aperture or
      // distance, which reads as 0, is taken only on an exact match. It also keeps log(0) out of
      // the distortion factor.
      g.lower = e;
      g.lowerValue = q;
    } else if (second < q && q < g.upperValue) {
      g.upper = e;
      g.upperValue = q;
    }
  }
  Record results[2];
  for (int k = 0; k < 2; ++k) {
    const Group& g = groups[k];
    // Starting from an empty record makes a group without entries fail the counts test, and gives
    // defined values to a blend that writes only some of the fields.
    results[k] = lookup.empty();
    if (g.lower != 0 && g.upper != 0) {
      Record a{}, b{};
      lookup.read(g.lower, a);
      lookup.read(g.upper, b);
      lookup.blend(a, b, lookup.factor(g.upperValue, g.lowerValue, second), results[k]);
    } else if (g.lower != 0 || g.upper != 0) {
      // With a neighbour on one side only, its record is used unchanged; nothing is extrapolated.
      Record r{};
      lookup.read(g.lower != 0 ? g.lower : g.upper, r);
      results[k] = r;
    }
  }
  const bool lowCounts = lookup.counts(results[0]);
  const bool highCounts = lookup.counts(results[1]);
  if (lowCounts && highCounts) {
    Record r = lookup.empty();
    // The weight belongs to the shorter focal length: at 50 between 35 and 70 it is 20 / 35, about
    // 0.57. Group 1 only holds entries that differ from low, so the divisor is not 0 when both
    // groups count.
    lookup.blend(results[0], results[1], (high - focal) / (high - low), r);
    return r;
  }
  if (lowCounts) return results[0];
  if (highCounts) return results[1];
  return std::nullopt;
}

}  // namespace

std::shared_ptr<QVLensProfile> QVLensProfile::initWithData(std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  XmpMeta meta = XmpMeta::parse(data);
  if (!meta) return nullptr;
  const std::optional<int64_t> count = meta.count_array_items(xmp_ns::kPhotoshop, kProfilesArray);
  // The upper limit makes the narrowing to int32_t exact. The lower one guarantees entry 1, which
  // the name texts and isRawProfile read without checking the count.
  if (!count || *count < 1 || *count > INT32_MAX) return nullptr;
  // The constructor is private and out of reach of std::make_shared, hence the plain new.
  return std::shared_ptr<QVLensProfile>(new QVLensProfile(std::move(meta), static_cast<int32_t>(*count)));
}

std::string QVLensProfile::entryPath(int32_t entry) const {
  return compose_array_item_path(kProfilesArray, entry);
}

// The result is a path, not a value. has, number and the entry 1 readers test it for empty before
// they query the tree.
std::string QVLensProfile::field(const std::string& path, const char* name) const {
  // An unregistered field namespace cannot be named; such a field reads as absent.
  return compose_struct_field_path(path, kStCamera, name).value_or(std::string());
}

bool QVLensProfile::has(const std::string& path, const char* name) const {
  const std::string f = field(path, name);
  return !f.empty() && meta_.has_property(xmp_ns::kPhotoshop, f);
}

std::optional<double> QVLensProfile::number(const std::string& path, const char* name) const {
  const std::string f = field(path, name);
  if (f.empty()) return std::nullopt;
  const std::optional<double> v = meta_.property_float(xmp_ns::kPhotoshop, f);
  // NaN and infinity count as absent, so the callers' defaults replace them.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

QVLensProfile::Model QVLensProfile::modelOf(int32_t entry) const {
  const std::string path = entryPath(entry);
  for (const ModelName& m : kModels)
    if (has(path, m.field)) return {m.code, field(path, m.field)};
  // Code 0 comes with an empty path, so the code has to be tested before the path is used.
  return {};
}

std::string QVLensProfile::entryText(const char* name) const {
  const std::string f = field(entryPath(1), name);
  if (f.empty()) return "unknown";
  return meta_.property_text(xmp_ns::kPhotoshop, f).value_or("unknown");
}

std::string QVLensProfile::cameraPrettyName() const { return entryText("CameraPrettyName"); }
std::string QVLensProfile::lensPrettyName() const { return entryText("LensPrettyName"); }
std::string QVLensProfile::profileName() const { return entryText("ProfileName"); }

bool QVLensProfile::isRawProfile() const {
  const std::string f = field(entryPath(1), "CameraRawProfile");
  return !f.empty() && meta_.property_bool(xmp_ns::kPhotoshop, f).value_or(false);
}

std::string QVLensProfile::vignetteBase(const Model& model) const {
  // Qualifying, reading and the vignette focal-length lookup go through this one choice, so they
  // look at the same structure.
  return has(model.path, "VignetteModel") ? field(model.path, "VignetteModel") : model.path;
}

bool QVLensProfile::hasDistortionParams() const {
  for (int32_t e = 1; e <= profilesCount_; ++e) {
    const Model m = modelOf(e);
    // Only the first coefficient counts here, while distortionQualifies also accepts a PTLens
    // entry that has just the second or third.
    if (m.code != 0 && has(m.path, "RadialDistortParam1")) return true;
  }
  return false;
}

bool QVLensProfile::hasVignettingParams() const {
  for (int32_t e = 1; e <= profilesCount_; ++e) {
    const Model m = modelOf(e);
    // This is narrower than vignetteQualifies: PTLens entries are left out, and the first
    // coefficient must sit inside a VignetteModel structure.
    if ((m.code == kPerspective || m.code == kFisheye) && has(m.path, "VignetteModel") &&
        has(field(m.path, "VignetteModel"), "VignetteModelParam1"))
      return true;
  }
  return false;
}

bool QVLensProfile::getVignetteParamsForEntry(int32_t entry, _LCP_VignetteParams* params) const {
  if (entry < 1 || params == nullptr) return false;
  const Model m = modelOf(entry);
  if (m.code == 0) return false;
  params->center[0] = number(m.path, "ImageXCenter").value_or(0.5);
  params->center[1] = number(m.path, "ImageYCenter").value_or(0.5);
  const std::string base = vignetteBase(m);
  const char* names[] = {"VignetteModelParam1", "VignetteModelParam2", "VignetteModelParam3"};
  // Three of the five coefficients are written. The other two keep what the caller had, so the
  // record should arrive initialised, as it does from bracket.
  for (int i = 0; i < 3; ++i) params->coefficients[i] = number(base, names[i]).value_or(0.0);
  return false;
}

bool QVLensProfile::getDistortionParamsForEntry(int32_t entry, _LCP_DistortParams* params) const {
  if (entry < 1 || params == nullptr) return false;
  _LCP_DistortParams& p = *params;
  const Model m = modelOf(entry);
  if (m.code == 0) {
    p.planes = 0;
    p.model = 0;
    return false;
  }
  p.planes = 1;
  p.model = m.code;
  const std::string path = entryPath(entry);
  p.sensorFormatFactor = number(path, "SensorFormatFactor").value_or(1.0);
  p.imageWidth = number(path, "ImageWidth").value_or(0.0);
  p.imageLength = number(path, "ImageLength").value_or(0.0);
  p.focalLength = number(path, "FocalLength").value_or(0.0);
  // The two focal measures are derived from each other when one is absent. With a sensor factor of
  // 1.5, an x of 2 gives 2 / 1.5 times kFullFrameFocalLength, and the else branch would turn that
  // back into 2.
  if (const std::optional<double> fx = number(m.path, "FocalLengthX")) {
    p.focalLengthXY[0] = *fx;
    if (p.focalLength == 0.0) p.focalLength = *fx * kFullFrameFocalLength / p.sensorFormatFactor;
  } else {
    p.focalLengthXY[0] = p.focalLength * p.sensorFormatFactor / kFullFrameFocalLength;
  }
  p.focalLengthXY[1] = number(m.path, "FocalLengthY").value_or(p.focalLengthXY[0]);
  // A PTLens centre is an offset from the image centre, so its neutral value is 0; the other
  // models store a fraction of the image, where the middle is 0.5.
  const double defaultCenter = m.code == kPTLens ? 0.0 : 0.5;
  p.center[0] = number(m.path, "ImageXCenter").value_or(defaultCenter);
  p.center[1] = number(m.path, "ImageYCenter").value_or(defaultCenter);

  // Only row 0 is filled, in step with planes = 1; lens_profile_warp copies that row to all three
  // colour planes.
  p.radial[0][0] = number(m.path, "ScaleFactor").value_or(1.0);
  p.radial[0][1] = number(m.path, "RadialDistortParam1").value_or(0.0);
  p.radial[0][2] = number(m.path, "RadialDistortParam2").value_or(0.0);
  p.radial[0][3] = m.code == kFisheye ? 0.0 : number(m.path, "RadialDistortParam3").value_or(0.0);
  p.tangential[0][0] = p.tangential[0][1] = 0.0;
  if (m.code == kPerspective) {
    // A first coefficient of -0.9 becomes -0.7 here. The limit and the tangential terms apply to
    // the perspective model alone.
    p.radial[0][1] = std::max(p.radial[0][1], kLowestFirstRadial);
    p.tangential[0][0] = number(m.path, "TangentialDistortParam1").value_or(0.0);
    p.tangential[0][1] = number(m.path, "TangentialDistortParam2").value_or(0.0);
  }
  // The record is complete whichever answer follows. PTLens is accepted as it is, a perspective
  // entry with a third but no second coefficient is refused, and the rest need a non-zero first
  // one. The focal-length lookup ignores this answer.
  if (m.code == kPTLens) return true;
  if (m.code == kPerspective && p.radial[0][3] != 0.0 && p.radial[0][2] == 0.0) return false;
  return p.radial[0][1] != 0.0;
}

std::optional<double> QVLensProfile::entryFocalLength(int32_t entry, const std::string& base) const {
  const std::string path = entryPath(entry);
  if (const std::optional<double> fl = number(path, "FocalLength")) return fl;
  const std::optional<double> fx = number(base, "FocalLengthX");
  if (!fx) return std::nullopt;
  // The conversion matches getDistortionParamsForEntry, so an entry without FocalLength is grouped
  // under the same focal length its distortion record reports.
  return *fx * kFullFrameFocalLength / number(path, "SensorFormatFactor").value_or(1.0);
}

bool QVLensProfile::vignetteQualifies(int32_t entry) const {
  const Model m = modelOf(entry);
  if (m.code == 0) return false;
  const std::string base = vignetteBase(m);
  return has(base, "VignetteModelParam1") || has(base, "VignetteModelParam2") ||
         has(base, "VignetteModelParam3");
}

bool QVLensProfile::distortionQualifies(int32_t entry) const {
  const Model m = modelOf(entry);
  if (m.code == kPerspective || m.code == kFisheye) return has(m.path, "RadialDistortParam1");
  return m.code == kPTLens && (has(m.path, "RadialDistortParam1") || has(m.path, "RadialDistortParam2") ||
                               has(m.path, "RadialDistortParam3"));
}

bool QVLensProfile::getVignetteParamsForFocalLength(double focalLength, double aperture,
                                                    _LCP_VignetteParams* params) const {
  if (params == nullptr) return false;
  // A local class in a member function may call the private helpers. bracket asks qualifies before
  // anything else about an entry, so the other calls can rely on a known model.
  struct Lookup {
    const QVLensProfile& self;
    bool qualifies(int32_t e) const { return self.vignetteQualifies(e); }
    std::optional<double> focal(int32_t e) const {
      return self.entryFocalLength(e, self.vignetteBase(self.modelOf(e)));
    }
    double second(int32_t e) const {
      return self.number(self.entryPath(e), "ApertureValue").value_or(0.0);
    }
    void read(int32_t e, _LCP_VignetteParams& r) const { self.getVignetteParamsForEntry(e, &r); }
    void blend(const _LCP_VignetteParams& a, const _LCP_VignetteParams& b, double f,
               _LCP_VignetteParams& r) const {
      mergeVignetteParams(a, b, f, &r);
    }
    _LCP_VignetteParams empty() const { return {{0, 0, 0, 0, 0}, {0.5, 0.5}}; }
    // The first coefficient alone decides: a record where it is 0 is dropped, even if the others
    // are set.
    bool counts(const _LCP_VignetteParams& r) const { return r.coefficients[0] != 0.0; }
    // This is the weight of the lower entry: an aperture of 5 between 2 and 6 gives (6 - 5) / (6 -
    // 2) = 0.25.
    double factor(double upper, double lower, double q) const { return (upper - q) / (upper - lower); }
  };
  const std::optional<_LCP_VignetteParams> found =
      bracket<_LCP_VignetteParams>(profilesCount_, focalLength, aperture, Lookup{*this});
  // On failure the caller's record stays as it was, unlike the distortion lookup, which clears
  // planes and model.
  if (!found) return false;
  *params = *found;
  return true;
}

bool QVLensProfile::getDistortionParamsForFocalLength(double focalLength, double focusDistance,
                                                      _LCP_DistortParams* params) const {
  if (params == nullptr) return false;
  struct Lookup {
    const QVLensProfile& self;
    bool qualifies(int32_t e) const { return self.distortionQualifies(e); }
    std::optional<double> focal(int32_t e) const {
      return self.entryFocalLength(e, self.modelOf(e).path);
    }
    double second(int32_t e) const {
      return self.number(self.entryPath(e), "FocusDistance").value_or(0.0);
    }
    void read(int32_t e, _LCP_DistortParams& r) const { self.getDistortionParamsForEntry(e, &r); }
    void blend(const _LCP_DistortParams& a, const _LCP_DistortParams& b, double f,
               _LCP_DistortParams& r) const {
      mergeWarpParams(a, b, f, &r);
    }
    _LCP_DistortParams empty() const { return {}; }
    bool counts(const _LCP_DistortParams& r) const { return r.model != 0; }
    // Distances are weighted on a logarithmic scale: 2 between 1 and 4 gives 0.5, where a linear
    // weight would give 0.67.
    double factor(double upper, double lower, double q) const {
      return (std::log(upper) - std::log(q)) / (std::log(upper) - std::log(lower));
    }
  };
  const std::optional<_LCP_DistortParams> found =
      bracket<_LCP_DistortParams>(profilesCount_, focalLength, focusDistance, Lookup{*this});
  if (!found) {
    params->planes = 0;
    params->model = 0;
    return false;
  }
  *params = *found;
  // The whole record has just been replaced, so the caller must set imageSensorFormatFactor after
  // this call, not before. The centre is copied because a PTLens warp later rewrites center in
  // place.
  params->imageCenter[0] = params->center[0];
  params->imageCenter[1] = params->center[1];
  params->rawProfile = isRawProfile();
  return true;
}

void QVLensProfile::mergeVignetteParams(const _LCP_VignetteParams& a, const _LCP_VignetteParams& b,
                                        double f, _LCP_VignetteParams* result) {
  // f is the weight of a: with f = 0.25, values 8 and 4 give 5.
  auto mix = [f](double x, double y) { return f * x + (1.0 - f) * y; };
  for (int i = 0; i < 5; ++i) result->coefficients[i] = mix(a.coefficients[i], b.coefficients[i]);
  for (int i = 0; i < 2; ++i) result->center[i] = mix(a.center[i], b.center[i]);
}

void QVLensProfile::mergeWarpParams(const _LCP_DistortParams& a, const _LCP_DistortParams& b,
                                    double f, _LCP_DistortParams* result) {
  _LCP_DistortParams& r = *result;
  // Coefficients of different models have no common meaning to average. Within a focal-length
  // group, the model 0 written here makes bracket discard the group.
  if (a.planes != b.planes || a.model != b.model) {
    r.planes = 0;
    r.model = 0;
    return;
  }
  auto mix = [f](double x, double y) { return f * x + (1.0 - f) * y; };
  r.planes = a.planes;
  r.model = a.model;
  r.sensorFormatFactor = mix(a.sensorFormatFactor, b.sensorFormatFactor);
  r.imageWidth = mix(a.imageWidth, b.imageWidth);
  r.imageLength = mix(a.imageLength, b.imageLength);
  r.focalLength = mix(a.focalLength, b.focalLength);
  for (int i = 0; i < 2; ++i) {
    r.reserved[i] = mix(a.reserved[i], b.reserved[i]);
    r.center[i] = mix(a.center[i], b.center[i]);
    r.focalLengthXY[i] = mix(a.focalLengthXY[i], b.focalLengthXY[i]);
  }
  // The record has three rows, so a larger plane count must not drive the index. imageCenter and
  // rawProfile are not blended; the lookup sets them afterwards.
  for (int plane = 0; plane < std::min<int>(a.planes, 3); ++plane) {
    for (int k = 0; k < 4; ++k) r.radial[plane][k] = mix(a.radial[plane][k], b.radial[plane][k]);
    for (int k = 0; k < 2; ++k)
      r.tangential[plane][k] = mix(a.tangential[plane][k], b.tangential[plane][k]);
  }
}
