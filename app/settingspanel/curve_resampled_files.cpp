/*
 * Turns the bytes of three tone-curve formats into short lists of whole-number knots in 0..255.
 * The readers share one path: check the bytes, scale the points to 0..1, fit a cubic through
 * make_spline, then let sample_knots walk the spline at even steps and keep a sample when the
 * format's own rule asks for it. The rules keep samples closer together in the shadows. The own
 * format also applies a camera exposure to the curve while sampling. No state outlives a call, and
 * damaged input ends in nullopt.
 */
#include "app/settingspanel/curve_resampled_files.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/settingspanel/curve_knots.h"
#include "platform/imaging/curve_math.h"
#include "platform/codec/byte_reader.h"

namespace {

constexpr int32_t kCurveTop = 255;

// A spline through points on 0..1 with its second derivatives.
struct Spline {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> m;

  // Needs at least two points, as size() - 2 is the start of the final segment. The search stops
  // there, so a t outside the points is extrapolated from the first or last segment's cubic.
  double at(double t) const {
    size_t last = x.size() - 2;
    size_t j = 0;
    while (j < last && !(t < x[j + 1])) ++j;
    double d = t - x[j];
    double h = x[j + 1] - x[j];
    // The cubic in d, nested to save powers: d = 0 gives y[j] and d = h gives y[j + 1]. With all
    // of m zero it is the straight line between the two points.
    return y[j] + d * ((y[j + 1] - y[j]) / h - h * (m[j] / 3.0 + m[j + 1] / 6.0) +
                       d * (m[j] / 2.0 + d * (m[j + 1] - m[j]) / (6.0 * h)));
  }
};

std::optional<Spline> make_spline(std::vector<double> x, std::vector<double> y, int32_t condition) {
  // The same condition and a value of 0.0 go to both ends. This runs before the moves below, which
  // empty x and y.
  std::optional<std::vector<double>> m =
      spline_second_derivatives(x, y, condition, condition, 0.0, 0.0);
  if (!m) return std::nullopt;
  return Spline{std::move(x), std::move(y), std::move(*m)};
}

// Limited before the conversion: a spline through close points can swing far out.
int32_t to_curve_units(double v) {
  double u = v * 255.0 + 0.5;
  // Written as a negated test so that a NaN also becomes 0 and never reaches the integer
  // conversion. A v of 0.5 gives 128.
  if (!(u >= 1.0)) return 0;
  return u >= kCurveTop ? kCurveTop : static_cast<int32_t>(u);
}

// Knots kept from `samples` spline samples: the first always, a later one when `keep` says so
// against the last kept; then a closing knot at 255 unless the last kept is there.
struct Sample {
  int32_t index, x, y;
};
// `keep` compares with the last kept knot, not with the previous sample, so small changes add up
// until they pass a limit. The closing knot takes `closing_y`, or repeats the last kept height
// when there is none.
SettingsCurve sample_knots(int32_t samples, const std::function<Sample(int32_t)>& sample,
                           const std::function<bool(const Sample&, int32_t, int32_t)>& keep,
                           std::optional<int32_t> closing_y) {
  SettingsCurve knots;
  int32_t px = 0, py = 0;
  for (int32_t k = 0; k < samples; ++k) {
    Sample s = sample(k);
    if (k == 0 || keep(s, px, py)) {
      knots.push_back(s.x);
      knots.push_back(s.y);
      px = s.x;
      py = s.y;
    }
  }
  if (px != kCurveTop) {
    knots.push_back(kCurveTop);
    knots.push_back(closing_y.value_or(py));
  }
  return knots;
}

// ----- own tone-curve file, little-endian
constexpr char kOwnMagic[4] = {'K', 'C', 'R', 'V'};
// A 16-bit record count and a 16-bit name length stand here, then the name, then the records. A
// record is channel, flag and point count, followed by x, y pairs, all 16-bit.
constexpr uint64_t kOwnCountOffset = 8;
constexpr uint16_t kOwnRecordInUse = 0;
constexpr uint16_t kOwnMinPoints = 2;
constexpr double kOwnPointScale = 65535.0;
constexpr int32_t kOwnSamples = 129;
constexpr int32_t kOwnStep = 8;
constexpr int32_t kOwnShadowInputs = 16;

struct ExposureRow {
  std::string_view prefix;
  double ev;
};
// The first matching row wins, so the longer of two prefixes that begin alike must stay ahead of
// the shorter, or its models would get the shorter one's value.
constexpr std::array<ExposureRow, 12> kExposureRows = {{
    {"ILCE-7", -0.65},
    {"ILCE-9", -0.65},
    {"ILCE-1", -0.65},
    {"ILME-", -0.65},
    {"DSC-RX10", -0.1},
    {"ZV-", -0.1},
    {"DSC-RX1", -0.2},
    {"ILCE-5", -0.15},
    {"ILCE-6", -0.15},
    {"ILCE-3", -0.06},
    {"PENTAX", -0.25},
    {"Kine", -0.6},
}};

SettingsCurve own_record_knots(const Spline& spline, double exposure) {
  // Exposure -1 gives b = 0.5: a height of 0.5 becomes 0.25, 0.75 becomes 0.75 * 0.75 = 0.5625,
  // and 1 stays 1. Exposure 0 gives b = 1 and leaves the curve as it is.
  double b = std::exp2(exposure);
  auto sample = [&](int32_t k) {
    double t = k / 128.0;
    double v = spline.at(t);
    // The scale runs from b at the middle to 1 at the top.
    v = v <= 0.5 ? v * b : v * ((v - 0.5) * 2.0 * (1.0 - b) + b);
    return Sample{k, static_cast<int32_t>(t * 255.0 + 0.5), to_curve_units(v)};
  };
  // Up to input 16 any rise keeps a sample. Above that it takes a gap of more than 8 units in x or
  // a rise of more than 8. A fall alone keeps nothing, since s.y - py is then negative.
  auto keep = [](const Sample& s, int32_t px, int32_t py) {
    return s.y - py > kOwnStep || s.x - px > kOwnStep || (s.x <= kOwnShadowInputs && s.y > py);
  };
  return sample_knots(kOwnSamples, sample, keep, std::nullopt);
}

// ----- Leaf tone-curve file
constexpr uint64_t kLeafHeaderBytes = 52;
// One header and at least one byte of data, matching the strict comparison in the reader's loop.
constexpr uint64_t kLeafMinBytes = 53;
constexpr uint64_t kLeafNameOffset = 8;
constexpr uint64_t kLeafNameBytes = 32;
constexpr uint64_t kLeafLengthOffset = 48;
constexpr std::string_view kLeafPointCountName = "ToneObj_npts";
constexpr std::string_view kLeafTonesName = "ToneObj_tones";
constexpr int64_t kLeafInputMax = 16383;
constexpr int64_t kLeafOutputMax = 65535;
constexpr int32_t kLeafSamples = 65;
constexpr int32_t kLeafRiseStep = 24;
constexpr int32_t kLeafShadowInputs = 17;
constexpr int32_t kLeafInputStep = 32;

// Decimal integers of a record's text, separated by anything that is not a digit or a sign.
class DecimalText {
 public:
  explicit DecimalText(std::span<const uint8_t> text) : text_(text) {}
  // Gives the next number and leaves the position just after it: "12, -3" yields 12, then -3, then
  // nullopt. A sign with no digit behind it also yields nullopt.
  std::optional<int64_t> next() {
    while (pos_ < text_.size() && !is_digit(text_[pos_]) && text_[pos_] != '-') ++pos_;
    bool negative = pos_ < text_.size() && text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::nullopt;
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{1} << 40;  // far beyond any valid value
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      // Digits past the limit are consumed but not added, so a very long number cannot overflow
      // and still ends up too large for the range checks.
      if (value < kLimit) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    return negative ? -value : value;
  }

 private:
  static bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
  std::span<const uint8_t> text_;
  size_t pos_ = 0;
};

// The spline's points from a tones record: (0, 0), then each pair; nullopt when the record
// holds fewer than `count` pairs or a value outside its scale.
std::optional<std::pair<std::vector<double>, std::vector<double>>> leaf_points(
    std::span<const uint8_t> data, int64_t count) {
  std::vector<double> x{0.0}, y{0.0};
  DecimalText text(data);
  // `count` comes from the file and may be huge. Nothing is reserved from it, and the loop ends
  // with nullopt as soon as the text runs out of numbers.
  for (int64_t i = 0; i < count; ++i) {
    std::optional<int64_t> in = text.next();
    std::optional<int64_t> out = text.next();
    if (!in || !out || *in < 0 || *in > kLeafInputMax || *out < 0 || *out > kLeafOutputMax) {
      return std::nullopt;
    }
    // The cube root spreads out the shadows: input 2048 of 16383 lands near 0.5. Sampling must
    // take the same root of its position to meet these points.
    x.push_back(std::cbrt(static_cast<double>(*in) / kLeafInputMax));
    y.push_back(static_cast<double>(*out) / kLeafOutputMax);
  }
  return std::make_pair(std::move(x), std::move(y));
}

bool name_begins(std::span<const uint8_t> name, std::string_view prefix) {
  return name.size() >= prefix.size() &&
         std::memcmp(name.data(), prefix.data(), prefix.size()) == 0;
}

// ----- fcrv file
constexpr uint64_t kFcrvMinBytes = 5;
constexpr uint64_t kFcrvCountOffset = 6;
constexpr uint64_t kFcrvPointBytes = 8;
constexpr int32_t kFcrvSamples = 256;

// Spacing widens with the input. On a straight diagonal this keeps 0, 8, 16, 24, 32, then every 16
// units from 48 to 240, and sample_knots closes at 255.
bool fcrv_keep(const Sample& s, int32_t px, int32_t py) {
  if (s.index <= 32) return s.x - px >= 8 || s.y - py >= 8;
  if (s.index <= 128) return s.x - px >= 16 || s.y - py >= 16;
  return s.x - px >= 32 || s.y - py >= 16;
}

}  // namespace

// A model without a row gets 0.0, which leaves the curve unshifted.
double tone_curve_exposure_for_model(std::string_view model) {
  for (const ExposureRow& row : kExposureRows) {
    if (model.starts_with(row.prefix)) return row.ev;
  }
  return 0.0;
}

std::optional<std::vector<ToneCurveRecord>> read_own_tone_curves_file(
    std::span<const uint8_t> bytes, double exposure) {
  if (bytes.size() < sizeof kOwnMagic || std::memcmp(bytes.data(), kOwnMagic, 4) != 0) {
    return std::nullopt;
  }
  ByteReader reader(bytes.data(), bytes.size(), kByteOrderIntel);
  reader.seek(kOwnCountOffset);
  uint16_t records = reader.u16();
  uint16_t name_length = reader.u16();
  reader.skip(name_length);
  std::vector<ToneCurveRecord> curves;
  for (uint16_t r = 0; r < records && !reader.overrun(); ++r) {
    uint16_t channel = reader.u16();
    uint16_t flag = reader.u16();
    uint16_t count = reader.u16();
    if (flag != kOwnRecordInUse || count < kOwnMinPoints) continue;
    // Checked before the vectors are sized and filled, so the point loop below cannot run past the
    // end of the file.
    if (reader.remaining() < uint64_t{count} * 4) return std::nullopt;
    std::vector<double> x(count), y(count);
    for (uint16_t p = 0; p < count; ++p) {
      x[p] = reader.u16() / kOwnPointScale;
      y[p] = reader.u16() / kOwnPointScale;
    }
    // Dropped only after its points are read, so that the reader stands at the next record, but
    // before the spline, so unusable points in such a record do not fail the file. The test relies
    // on master to blue being consecutive enum values.
    if (channel > kToneCurveBlue - kToneCurveMaster) continue;
    std::optional<Spline> spline = make_spline(std::move(x), std::move(y), kSplineSlope);
    if (!spline) return std::nullopt;
    curves.push_back({static_cast<CurveChannelType>(kToneCurveMaster + channel),
                      own_record_knots(*spline, exposure)});
  }
  // The loop also stops on an overrun, so curves collected before a cut-off record are discarded
  // here.
  if (reader.overrun()) return std::nullopt;
  return curves;
}

std::optional<SettingsCurve> read_leaf_tone_curve_file(std::span<const uint8_t> bytes) {
  if (bytes.size() < kLeafMinBytes) return std::nullopt;
  ByteReader reader(bytes.data(), bytes.size());
  int64_t count = 0;
  std::optional<std::pair<std::vector<double>, std::vector<double>>> points;
  // More than a whole header must remain, which keeps the name and length fields inside the file.
  // A shorter tail is ignored.
  while (reader.remaining() > kLeafHeaderBytes) {
    uint64_t start = reader.position();
    uint8_t tag[4];
    reader.read_bytes(tag, sizeof tag);
    // The tag also tells the byte order of its own record, which must be set before the length is
    // read. Another tag ends the walk, keeping what was found so far.
    if (std::memcmp(tag, "PKTS", 4) == 0) {
      reader.set_order(kByteOrderMotorola);
    } else if (std::memcmp(tag, "STKP", 4) == 0) {
      reader.set_order(kByteOrderIntel);
    } else {
      break;
    }
    std::span<const uint8_t> name = bytes.subspan(start + kLeafNameOffset, kLeafNameBytes);
    reader.seek(start + kLeafLengthOffset);
    uint32_t length = reader.u32();
    if (length > reader.remaining()) return std::nullopt;
    std::span<const uint8_t> data = bytes.subspan(reader.position(), length);
    if (name_begins(name, kLeafPointCountName)) {
      count = DecimalText(data).next().value_or(0);
    } else if (name_begins(name, kLeafTonesName) && count > 0) {
      points = leaf_points(data, count);
      if (!points) return std::nullopt;
    }
    reader.skip(length);
  }
  if (!points) return std::nullopt;
  std::optional<Spline> spline =
      make_spline(std::move(points->first), std::move(points->second), kSplineSlope);
  if (!spline) return std::nullopt;
  // Sample 8 has t = 0.125: its knot goes to x = 32, while the spline is read at the cube root,
  // 0.5.
  auto sample = [&](int32_t k) {
    double t = k / 64.0;
    return Sample{k, static_cast<int32_t>(t * 255.0 + 0.5),
                  to_curve_units(spline->at(std::cbrt(t)))};
  };
  // Inputs 0, 4, 8, 12 and 16 are kept whatever their height.
  auto keep = [](const Sample& s, int32_t px, int32_t py) {
    return s.y - py >= kLeafRiseStep || s.x < kLeafShadowInputs || s.x - px >= kLeafInputStep;
  };
  return sample_knots(kLeafSamples, sample, keep, kCurveTop);
}

std::optional<SettingsCurve> read_fcrv_tone_curve_file(std::span<const uint8_t> bytes) {
  if (bytes.size() < kFcrvMinBytes) return std::nullopt;
  bool little = bytes[0] == 'I' && bytes[1] == 'I';
  ByteReader reader(bytes.data(), bytes.size(), little ? kByteOrderIntel : kByteOrderMotorola);
  reader.seek(kFcrvCountOffset);
  uint32_t count = reader.u32();
  // Limits `count` to the points the file can hold before the vectors are sized: 20 remaining
  // bytes allow 2.
  if (reader.overrun() || reader.remaining() / kFcrvPointBytes < count) return std::nullopt;
  // Rounds a 32-bit fraction to the nearest 1/255: 0x80000000 is 0.5 and becomes 128 / 255. The
  // largest value rounds to 1.0 as a float and so gives exactly 1.
  auto quantised = [&reader] {
    float fraction = static_cast<float>(reader.u32()) * 0x1p-32f;
    return static_cast<int32_t>(fraction * 255.0f + 0.5f) / 255.0;
  };
  std::vector<double> x(count), y(count);
  for (uint32_t i = 0; i < count; ++i) {
    x[i] = quantised();
    y[i] = quantised();
  }
  std::optional<Spline> spline = make_spline(std::move(x), std::move(y), kSplineEqualCurvature);
  if (!spline) return std::nullopt;
  auto sample = [&](int32_t i) {
    double t = i / 255.0;
    return Sample{i, static_cast<int32_t>(t * 255.0 + 0.5), to_curve_units(spline->at(t))};
  };
  return sample_knots(kFcrvSamples, sample, fcrv_keep, kCurveTop);
}
