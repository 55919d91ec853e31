/*
 * Turns a pixel count into a camera back's name. The count is tested against rising limits, and
 * the first limit above it decides the band; only the bands around 50 and 100 megapixels go on to
 * compare name prefixes. The results own their text, so callers may overwrite the buffers they
 * passed in.
 */
#include "rawdecoder/identify/hasselblad_names.h"

#include <string_view>

#include "rawdecoder/record/camera_names.h"

namespace {

// An image of 8272 x 6200 has 51,286,400 pixels: a DNG goes on to band_55, a TIFF is still "50MP".
constexpr int64_t kBand50LimitDng = 51'000'000;
constexpr int64_t kBand50LimitTiff = 52'000'000;

struct Band {
  int64_t below;
  std::string_view model;
};

// Limits are exclusive and must stay in rising order, since the first one above the count wins.
constexpr Band kBandsBelow50[] = {
    {20'000'000, "16MP"}, {30'000'000, "22MP"}, {35'000'000, "31MP"},
    {40'000'000, "39MP"}, {45'000'000, "40MP"},
};
constexpr std::string_view kBand31 = "31MP";

struct Body {
  std::string_view full_model_prefix;
  std::string_view model;  // empty: the model is the full model name
};

// The longer "X1D II" prefix must precede "X1D", which would match it too.
constexpr Body kBodies50[] = {
    {"Hasselblad X1D II", "X1D II 50C"}, {"Hasselblad X1D", "X1D-50c"},
    {"Hasselblad H6D", "H6D-50c"},       {"Hasselblad H5D", "H5D-50c"},
    {"Hasselblad CFV", ""},
};
constexpr std::string_view kCfv50Name = "Hasselblad CFV II 50C";

constexpr std::string_view kCfv100 = "CFV 100C";
constexpr std::string_view kX2d100 = "X2D 100C";
constexpr Body kBodies100[] = {
    {"Hasselblad CFV", kCfv100},      {"Hasselblad X2D II", "X2D II 100C"},
    {"Hasselblad X2D", kX2d100},      {"Hasselblad H6D", "H6D-100c"},
    {"Hasselblad H5D", "H5D-100c"},
};
// DNGs also spell the CFV back by its model and the X2D by a full name of its own.
constexpr std::string_view kDngX2d100FullModel = "Hasselblad 100-20";

HasselbladName named(std::string model) {
  HasselbladName name;
  // Built before the move, which leaves `model` without a dependable value.
  name.camera_name = "Hasselblad " + model;
  name.model = std::move(model);
  return name;
}

HasselbladName band_55(const char* full_model) {
  for (const Body& body : kBodies50) {
    if (!starts_with_any_case(full_model, body.full_model_prefix)) continue;
    if (!body.model.empty()) return named(std::string(body.model));
    // The CFV entry keeps the file's full name as the model and uses one fixed camera name.
    return {full_model, std::string(kCfv50Name)};
  }
  return named("50c");
}

HasselbladName band_110(HasselbladForm form, const char* full_model, const char* model) {
  // The DNG spellings are tried first, so a matching model decides before the full name is
  // compared with the table.
  if (form == HasselbladForm::kDng) {
    if (starts_with(model, kCfv100)) return named(std::string(kCfv100));
    if (starts_with_any_case(full_model, kDngX2d100FullModel)) return named(std::string(kX2d100));
  }
  for (const Body& body : kBodies100)
    if (starts_with_any_case(full_model, body.full_model_prefix))
      return named(std::string(body.model));
  return named("100c");
}

}  // namespace

HasselbladName hasselblad_name(int64_t pixels, HasselbladForm form, const char* full_model,
                               const char* model) {
  for (const Band& band : kBandsBelow50) {
    if (pixels >= band.below) continue;
    HasselbladName name = named(std::string(band.model));
    name.band31 = band.model == kBand31;
    return name;
  }
  if (pixels < (form == HasselbladForm::kDng ? kBand50LimitDng : kBand50LimitTiff))
    return named("50MP");
  if (pixels < 55'000'000) return band_55(full_model);
  if (pixels < 65'000'000) return named("60MP");
  if (pixels < 110'000'000) return band_110(form, full_model, model);
  // The division drops the remainder: 151,301,008 pixels become "151MP".
  return named(std::to_string(pixels / 1'000'000) + "MP");
}
