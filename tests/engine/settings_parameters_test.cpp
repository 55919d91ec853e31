/*
 * Pins down which processor state each settings change writes, and how codes and ranges in the
 * settings turn into parameters. The first part takes a Snapshot, calls one change method and
 * compares the names that changed with a fixed set, so both a missing and an extra write fail.
 * Later tests call the set methods directly and check single values, often lowering a flag by hand
 * first to see whether a call raises it. The processor copies the document's record, so edits made
 * after it took the document count only after retake_document().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rawdecoder/record/record_heap.h"
#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::FakeJob;
using engine_test::make_test_profile;
using Peer = ImageProcessorTestPeer;
using Names = std::set<std::string>;

// What a change can touch: the parameters, the colour world, the tables and the held objects.
struct Snapshot {
  ProcessingParameters params;
  ColorEngineParameters engine;
  int32_t bwType;
  // Addresses only, kept for comparison and not dereferenced: a profile rebuilt with equal
  // contents counts as a change.
  std::vector<std::pair<std::string, const IccProfile*>> profiles;
  ToneCurveTables tables;
  const void* colorSpec;
  const void* cameraProfile;
  std::vector<uint8_t> lensBlocks;
};

template <typename T>
void append_block(std::vector<uint8_t>& out, const std::optional<T>& block) {
  // The presence byte comes first: an absent block adds a single 0, a present one adds 1 and then
  // sizeof(T) bytes. An all-zero block thus differs from none.
  out.push_back(block.has_value());
  if (!block) return;
  // Copies raw bytes, which is meaningful for trivially copyable types; a pointer inside a block
  // would be compared by address, not by what it points to.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&*block);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Filled by position, so the values must follow the order of the fields in Snapshot; the two empty
// braces are the profile list and the lens bytes, added below.
Snapshot snapshot(const QVImageProcessor& p) {
  const ColorWorld& w = p.colorWorld();
  Snapshot s{p.parameters(),
             w.engine,
             w.bwType,
             {},
             p.toneCurveTables(),
             p.dngColorSpec().get(),
             p.dngCameraProfile().get(),
             {}};
// The slot's name is both turned into text and used as the member, so reports carry the real
// member name. A slot that is not listed here changes unnoticed.
#define QV_PROFILE_SLOT(slot) s.profiles.emplace_back(#slot, w.slot.get());
  QV_PROFILE_SLOT(srcProfile)
  QV_PROFILE_SLOT(chromaVariantProfile)
  QV_PROFILE_SLOT(chromaVariantMasterProfile)
  QV_PROFILE_SLOT(workingProfile)
  QV_PROFILE_SLOT(destProfile)
  QV_PROFILE_SLOT(labProfile)
  QV_PROFILE_SLOT(xyzProfile)
  QV_PROFILE_SLOT(monochromeMixerSrcRawProfile)
  QV_PROFILE_SLOT(monochromeMixerWorkingRawProfile)
  QV_PROFILE_SLOT(bwProfile)
  QV_PROFILE_SLOT(fxProfile)
  QV_PROFILE_SLOT(labCurvesProfile)
  QV_PROFILE_SLOT(chromaCurveProfile)
  QV_PROFILE_SLOT(rgbCurvesProfile)
#undef QV_PROFILE_SLOT
  append_block(s.lensBlocks, p.imageWarpMetadata());
  append_block(s.lensBlocks, p.settingsLensProfileWarpMetadata());
  append_block(s.lensBlocks, p.settingsLensProfileVignetteMetadata());
  return s;
}

Names changed(const Snapshot& a, const Snapshot& b) {
  Names names;
// QV_PROCESSING_PARAMETERS applies this to the parameters it lists, so one added there is compared
// without an edit here. The test negates ==, so a parameter's type needs no != of its own.
#define QV_COMPARE(type, name, initial) \
  if (!(a.params.name == b.params.name)) names.insert(#name);
  QV_PROCESSING_PARAMETERS(QV_COMPARE)
#undef QV_COMPARE
  if (a.engine.useLittleCMS != b.engine.useLittleCMS) names.insert("engine.useLittleCMS");
  if (a.engine.colorMatchRenderingIntent != b.engine.colorMatchRenderingIntent) {
    names.insert("engine.colorMatchRenderingIntent");
  }
  if (a.engine.colorMatchQuality != b.engine.colorMatchQuality) {
    names.insert("engine.colorMatchQuality");
  }
  if (a.engine.lcmsQualityFlags != b.engine.lcmsQualityFlags) {
    names.insert("engine.lcmsQualityFlags");
  }
  if (a.engine.useBlackPointCompensation != b.engine.useBlackPointCompensation) {
    names.insert("engine.useBlackPointCompensation");
  }
  if (a.bwType != b.bwType) names.insert("bwType");
  // Pairs the slots by index, which holds because snapshot() adds them in the same order each
  // time.
  for (size_t i = 0; i < a.profiles.size(); ++i) {
    if (a.profiles[i].second != b.profiles[i].second) names.insert(a.profiles[i].first);
  }
  // Tables are compared by content, unlike the profiles, so rebuilding an equal table does not
  // count.
  if (a.tables.red != b.tables.red) names.insert("toneTables.red");
  if (a.tables.green != b.tables.green) names.insert("toneTables.green");
  if (a.tables.blue != b.tables.blue) names.insert("toneTables.blue");
  if (a.colorSpec != b.colorSpec) names.insert("dngColorSpec");
  if (a.cameraProfile != b.cameraProfile) names.insert("dngCameraProfile");
  if (a.lensBlocks != b.lensBlocks) names.insert("lensBlocks");
  return names;
}

const SettingsCurve kBentCurve = {0, 0, 128, 150, 255, 255};

class SettingsParameters : public engine_test::ProcessorTest {
 protected:
  // Fills the record before the tests create a processor, because a processor copies it on taking
  // the document.
  void SetUp() override {
    _QVImageInfo& info = document_->record;
    // The level tests below compute from these two: a maximum of 4095 and a black of 64.
    info.levels.final_maximum = 4095;
    info.levels.final_black = 64;
    info.use_bag_interpolation = 1;
    info.filters = 0x94949494;
    // replace_block() takes over the zeroed block; its plane count of 1 is how a later test
    // recognises the record's warp data.
    auto warp = heap_object_zeroed<_DNG_WarpData>();
    warp->plane_count = 1;
    replace_block(info.dng.dng_warp_data, std::move(warp));
    profile1_ = make_test_profile(1.0f);
    profile2_ = make_test_profile(1.8f);
    // icc_profile_retain() adds a reference and release() gives it to the record's bare pointer,
    // so the record and the fixture each own one.
    info.colour.embedded_icc_profile1 = icc_profile_retain(profile1_.get()).release();
    info.colour.embedded_icc_profile2 = icc_profile_retain(profile2_.get()).release();
    auto matrix = heap_array_zeroed<float>(9);
    for (int i = 0; i < 9; ++i) matrix[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    replace_block(info.colour.embedded_pre_profile_matrix2, std::move(matrix));

    working_ = make_test_profile(2.2f);
    variant_ = make_test_profile(1.4f);
    master_ = make_test_profile(1.6f);
  }

  // Change methods come to the interactive processor.
  std::shared_ptr<QVImageProcessor> processor(bool with_document = true) {
    // The qualified name is needed, as this function hides the base class one of the same name.
    return ProcessorTest::processor(ProcessorMode::Interactive, with_document);
  }

  // Settings whose every group differs from a new processor's parameters.
  std::shared_ptr<QVSettings> rich_settings() {
    // A group whose values all equal the starting ones would drop out of changed() and break the
    // expected sets, so an edit here has to leave each group different.
    auto settings = std::make_shared<QVSettings>();
    SettingsScalars& f = settings->scalars();
    f.processingDisabled = true;
    f.demosaicType = 352;
    f.srcProfileType = 16;
    f.colorMatrixSaturation = 2;
    f.colorMatrixHue = 3;
    f.colorMatrixFlare = 20;
    f.colorMatrixWhiteLevel = 90.0f;
    f.colorMatrixBaselineExposure = 0.5f;
    // Each row sums to 1, so equal inputs keep their value; the matrix still differs from the
    // identity.
    const float matrix[3][3] = {{1.1f, -0.1f, 0.0f}, {0.0f, 0.9f, 0.1f}, {0.05f, 0.0f, 0.95f}};
    settings->setColorMatrix(matrix);
    f.exposureType = 2;
    f.exposureCompensation = 1.0f;
    f.invertNegative = true;
    f.highlightRecovery = 10;
    f.highlightCorrection = 40;
    f.shadowFineTune = 5;
    f.shadowCorrection = 20;
    f.lensProfileEnabled = true;
    f.lensProfileType = 0;
    f.lensProfileApplyTCA = f.lensProfileApplyDistortion = f.lensProfileApplyVignetting = true;
    f.tcaEnabled = f.tcaAutoEnabled = true;
    f.tcaRed = 5;
    f.tcaBlue = 6;
    f.distortionEnabled = true;
    f.distortionAmount = 7;
    f.vignettingEnabled = true;
    f.vignettingAmount = 8;
    f.vignettingMidpoint = 40;
    f.vignettingRadius = 90;
    f.vignettingXOffset = 1;
    f.vignettingYOffset = 2;
    f.whiteBalanceType = 13;
    f.wbRedMultiplier = 1.2f;
    f.wbGreenMultiplier = 1.1f;
    f.wbBlueMultiplier = 1.8f;
    f.wbPreserveLuminosity = true;
    f.dngTemp = 5000.0f;
    f.dngTint = 3.0f;
    f.bwType = 6;
    f.bwRed = 50;
    f.bwGreen = 40;
    f.bwBlue = 30;
    f.bwConstant = 10;
    f.bwPreserveLuminosity = false;
    f.useEmbeddedToneCurve = false;
    settings->toneCurveRGBCurve() = kBentCurve;
    settings->rgbCurve() = kBentCurve;
    settings->LCurve() = kBentCurve;
    settings->CCurve() = kBentCurve;
    f.hue = 10;
    f.vibrance = 20;
    f.brightnessType = 2;
    f.brightnessShadows = 8;
    f.brightnessMidtones = 4;
    f.brightnessHighlights = 12;
    f.shadows = -10;
    f.highlights = -20;
    f.contrastType = 2;
    f.contrast = 15;
    f.fillLight = 5;
    f.sharpenType = 2;
    f.sharpenUSMRadius = 0.8f;
    f.sharpenUSMAmount = 150.0f;
    f.sharpenUSMThreshold = 2.0f;
    f.clarityType = 1;
    f.clarityAmount = 30.0f;
    f.edgeMaskType = 1;
    f.edgeMaskAmount = 40.0f;
    f.noiseReductionType = 1;
    f.noiseReductionChrominance = 5;
    f.noiseReductionLuminance = 6;
    // Both thresholds start at 6, so 5 and 7 count as moved and ask for a new demosaic, as kDetail
    // expects.
    f.noiseReductionHotThreshold = 5;
    f.noiseReductionDeadThreshold = 7;
    f.noiseReductionPatternFilterEnabled = true;
    f.noiseReductionSoftLookEnabled = true;
    f.noiseReductionChromalogic = 2;
    f.noiseReductionEarlyStage = 3;
    f.noiseReductionVersion = 25;
    settings->setWorkingProfile(working_.get());
    settings->setChromaVariantProfile(variant_.get(), master_.get());
    return settings;
  }

  void set_preference(std::string_view key, foundation::PlistValue value) {
    services_->defaults->set(key, std::move(value));
  }

  // Held for the whole test, so none of these addresses can be given to another profile while
  // pointers are compared.
  IccProfileHandle profile1_, profile2_, working_, variant_, master_;
};

struct ChangeCase {
  std::string name;
  std::function<void(QVImageProcessor&, const QVSettings*)> change;
  Names expected;
};

// demosaicTypeSelected is not listed here because demosaicChanged() sets it and settingsChanged()
// does not.
const Names kDemosaic = {"demosaic", "usingSigmaMonochrome", "imageInterpolationNeeded",
                         "whiteBalanceUpdateNeeded"};
const Names kLens = {"lensCorrection", "lensCorrectionChanged", "lensBlocks"};
// The levels belong to this group because black, flare and white are set along with the matrix.
const Names kColorMatrix = {"colorMatrix", "src_max", "black", "whiteBalanceUpdateNeeded"};
const Names kExposure = {"exposureControls", "useLuminanceForExposure", "colorMatchingChanged",
                         "exposure"};
const Names kDisabled = {"processingDisabled", "colorMatchingChanged"};
const Names kGlobal = {
    "engine.useLittleCMS",     "engine.colorMatchRenderingIntent", "engine.colorMatchQuality",
    "engine.lcmsQualityFlags", "engine.useBlackPointCompensation", "destProfile",
    "colorMatchingChanged"};
// A single curve for all three channels fills the red table and leaves green and blue as they
// were. The input profile and black and white changes redo this group too, so their cases join it.
const Names kToneCurves = {"toneCurves", "toneCurvesChanged", "colorMatchingChanged",
                           "cameraCurveRGBOnly", "toneTables.red"};
const Names kInput = {"inputProfileChoice", "usingEmbeddedProfile", "embeddedColorMatrix",
                      "srcProfile", "colorMatchingChanged"};
const Names kWorking = {"workingProfileChoice", "workingProfile", "colorMatchingChanged"};
const Names kWhiteBalance = {"whiteBalance", "whiteBalanceUpdateNeeded"};
const Names kBW = {"bwType", "blackAndWhite", "colorMatchingChanged"};
const Names kRGBCurves = {"rgbCurvesProfile", "colorMatchingChanged"};
const Names kLabCurves = {"labCurvesProfile", "colorMatchingChanged"};
const Names kChromaCurve = {"chromaCurveProfile", "colorMatchingChanged"};
const Names kAdjustments = {"vibrance", "tone", "hueSaturationToning", "fxProfile",
                            "colorMatchingChanged"};
const Names kDetail = {"sharpening", "noiseReduction", "imageInterpolationNeeded",
                       "colorMatchingChanged"};

// Union of the groups; names that several share, such as colorMatchingChanged, appear once.
Names join(std::initializer_list<Names> parts) {
  Names all;
  for (const Names& part : parts) all.insert(part.begin(), part.end());
  return all;
}

TEST_F(SettingsParameters, EveryChangeMethodSetsExactlyItsGroup) {
  // These values all move the engine away from its starting state: intent code 4 becomes 3, and
  // quality code 4 becomes 1 with flags 0x800, by the table in
  // GlobalColourOptionsFromThePreferences.
  set_preference("KWv3_GlobalCMSystem", int64_t{1});
  set_preference("KWv3_GlobalCMQuality", int64_t{4});
  set_preference("KWv3_GlobalCMIntent", int64_t{4});
  set_preference("KWv3_GlobalCMBlackPointComp", false);
  using P = QVImageProcessor;
  const std::vector<ChangeCase> cases = {
      {"demosaic", [](P& p, const QVSettings* s) { p.demosaicChanged(s); },
       join({kDemosaic, {"demosaicTypeSelected"}})},
      {"lens", [](P& p, const QVSettings* s) { p.lensCorrectionChanged(s); }, kLens},
      {"colorMatrix", [](P& p, const QVSettings* s) { p.colorMatrixChanged(s); }, kColorMatrix},
      {"exposure", [](P& p, const QVSettings* s) { p.exposureChanged(s); }, kExposure},
      {"disabled", [](P& p, const QVSettings* s) { p.processingDisabledChanged(s); }, kDisabled},
      {"global", [](P& p, const QVSettings*) { p.colorManagementGlobalOptionsChanged(); }, kGlobal},
      {"input", [](P& p, const QVSettings* s) { p.inputProfileChanged(s); },
       join({kInput, kToneCurves})},
      {"working", [](P& p, const QVSettings* s) { p.workingProfileChanged(s); }, kWorking},
      {"whiteBalance", [](P& p, const QVSettings* s) { p.whiteBalanceChanged(s); }, kWhiteBalance},
      {"bw", [](P& p, const QVSettings* s) { p.bwChanged(s); }, join({kBW, kToneCurves})},
      {"rgbCurves", [](P& p, const QVSettings* s) { p.rgbCurvesChanged(s); }, kRGBCurves},
      {"labCurves", [](P& p, const QVSettings* s) { p.labCurvesChanged(s); }, kLabCurves},
      {"chromaCurve", [](P& p, const QVSettings* s) { p.chromaCurveChanged(s); }, kChromaCurve},
      {"rgbAndLab", [](P& p, const QVSettings* s) { p.rgbAndLabCurvesChanged(s); },
       join({kRGBCurves, kLabCurves, kChromaCurve})},
      {"toneCurves", [](P& p, const QVSettings* s) { p.toneCurvesChanged(s); }, kToneCurves},
      {"adjustments", [](P& p, const QVSettings* s) { p.adjustmentsChanged(s); }, kAdjustments},
      {"detail", [](P& p, const QVSettings* s) { p.sharpenNoiseReductionChanged(s); }, kDetail},
      {"settings", [](P& p, const QVSettings* s) { p.settingsChanged(s); },
       join({kDemosaic,
             kLens,
             kColorMatrix,
             kExposure,
             kDisabled,
             kGlobal,
             kInput,
             kToneCurves,
             kWorking,
             kWhiteBalance,
             kBW,
             kRGBCurves,
             kLabCurves,
             kChromaCurve,
             kAdjustments,
             kDetail,
             {"chromaVariantChoice", "chromaVariantProfile", "chromaVariantMasterProfile"}})},
  };
  const auto settings = rich_settings();
  for (const ChangeCase& c : cases) {
    // A new processor for each case, as a change already made by an earlier one would not show in
    // the comparison.
    auto p = processor();
    const Snapshot before = snapshot(*p);
    c.change(*p, settings.get());
    EXPECT_EQ(changed(before, snapshot(*p)), c.expected) << c.name;
    // Besides writing its own group, a change cancels the current pass and asks for another.
    EXPECT_TRUE(p->processingCancelled()) << c.name;
    EXPECT_TRUE(Peer::doProcessing(*p)) << c.name;
  }
}

TEST_F(SettingsParameters, NullSettingsChangeNothing) {
  auto p = processor();
  const Snapshot before = snapshot(*p);
  p->setSettings(nullptr);
  p->settingsChanged(nullptr);
  EXPECT_TRUE(changed(before, snapshot(*p)).empty());
}

TEST_F(SettingsParameters, DemosaicCodes) {
  auto p = processor();
  QVSettings s;
  // Code 352 comes with a fill light boost of 50; code 350 below takes it back to 0.
  s.scalars().demosaicType = 352;
  p->setDemosaicType(s);
  EXPECT_EQ(p->parameters().demosaic.fillLightBoost, 50.0f);
  ProcessingParameters& params = Peer::params(*p);
  // The two flags are lowered so that processing the same code again would raise them and show.
  params.imageInterpolationNeeded = params.whiteBalanceUpdateNeeded = false;
  params.usingSigmaMonochrome = true;
  p->setDemosaicType(s);  // the same code again: nothing changes
  EXPECT_FALSE(params.imageInterpolationNeeded);
  EXPECT_FALSE(params.whiteBalanceUpdateNeeded);
  EXPECT_TRUE(params.usingSigmaMonochrome);
  EXPECT_EQ(params.demosaic.fillLightBoost, 50.0f);

  s.scalars().demosaicType = 350;
  p->setDemosaicType(s);
  EXPECT_EQ(params.demosaic.fillLightBoost, 0.0f);
  EXPECT_FALSE(params.usingSigmaMonochrome);
  // Code 210 turns the soft look on; 420 turns it off again and sets usingSigmaMonochrome.
  s.scalars().demosaicType = 210;
  p->setDemosaicType(s);
  EXPECT_TRUE(params.noiseReduction.nrSoftLookEnabled);
  s.scalars().demosaicType = 420;
  p->setDemosaicType(s);
  EXPECT_FALSE(params.noiseReduction.nrSoftLookEnabled);
  EXPECT_TRUE(params.usingSigmaMonochrome);
}

TEST_F(SettingsParameters, ALensProfileIsAskedAgainOnEveryCall) {
  _QVImageInfo& info = document_->record;
  // Focal length and aperture are stored as numerator and denominator, 50/1 and 4/1. They are set
  // before the processor takes the document and copies the record.
  info.metadata.focal_length[0] = 50;
  info.metadata.focal_length[1] = 1;
  info.metadata.subj_distance_range = 2;
  info.metadata.aperture[0] = 4;
  info.metadata.aperture[1] = 1;
  auto p = processor();
  QVSettings s(engine_test::lens_settings_services());
  s.setLensProfileData(std::make_shared<const std::vector<uint8_t>>(4, uint8_t{1}));
  s.scalars().lensProfileEnabled = true;
  s.scalars().lensProfileType = 10;
  // The second round passes identical settings, yet the lowered flag must rise again: the answer
  // also depends on the record, so equal settings are no reason to skip the question.
  for (int call = 0; call < 2; ++call) {
    Peer::params(*p).lensCorrectionChanged = false;
    p->setLensCorrection(s);
    EXPECT_TRUE(p->parameters().lensCorrectionChanged) << call;
  }
  ASSERT_TRUE(p->settingsLensProfileWarpMetadata());
  EXPECT_EQ(p->settingsLensProfileWarpMetadata()->focalLength, 50.0);
  EXPECT_EQ(p->settingsLensProfileWarpMetadata()->imageFocalLength, 3.0);  // "close" range
  ASSERT_TRUE(p->settingsLensProfileVignetteMetadata());
  EXPECT_EQ(p->settingsLensProfileVignetteMetadata()->coefficients[1], 4.0);  // 2^(4 / 2)

  // Without a document the lens profile is not asked.
  auto alone = processor(false);
  alone->setLensCorrection(s);
  EXPECT_FALSE(alone->settingsLensProfileWarpMetadata());

  // Unknown kinds switch the lens profile off.
  s.scalars().lensProfileType = 4;
  p->setLensCorrection(s);
  EXPECT_FALSE(p->parameters().lensCorrection.lensProfileEnabled);
}

TEST_F(SettingsParameters, CameraLensSwitchesComeFromTheRecordWhenAsked) {
  // Switched on in the record but not in the settings, to show which side decides.
  document_->record.cameraLensCorrectionTCAEnabled = true;
  auto p = processor();
  QVSettings s;
  s.scalars().lensProfileEnabled = true;
  s.scalars().lensProfileUseCameraSettings = true;
  // Asked for by the settings but off in the record, so the camera's choice wins and the parameter
  // ends up false.
  s.scalars().lensProfileApplyDistortion = true;
  p->setLensCorrection(s);
  EXPECT_TRUE(p->parameters().lensCorrection.lensProfileApplyTCA);
  EXPECT_FALSE(p->parameters().lensCorrection.lensProfileApplyDistortion);
  ASSERT_TRUE(p->imageWarpMetadata());
  EXPECT_EQ(p->imageWarpMetadata()->plane_count, 1);
}

TEST_F(SettingsParameters, BlackAndWhiteLevels) {
  auto p = processor();
  QVSettings s;
  // A black level of 0 is a real value and wins over the flare, whose parameter then goes to -1,
  // unset.
  s.scalars().colorMatrixBlackLevel = 0.0f;
  s.scalars().colorMatrixFlare = 20;
  p->setColorMatrix(s);
  EXPECT_EQ(p->parameters().black, 0.0f);
  EXPECT_EQ(p->parameters().colorMatrix.customFlarePercent, -1.0f);

  // -1 means no black level, so the flare applies, in tenths of a percent: 20 gives 0.02 * 4095 =
  // 81.9.
  s.scalars().colorMatrixBlackLevel = -1.0f;
  p->setColorMatrix(s);
  EXPECT_FLOAT_EQ(p->parameters().black, 0.02f * 4095.0f);

  s.scalars().colorMatrixFlare = -1;
  // The white level is a percentage: 90 gives 0.9 * 4095 = 3685.5.
  s.scalars().colorMatrixWhiteLevel = 90.0f;
  p->setColorMatrix(s);
  EXPECT_EQ(p->parameters().black, 64.0f);  // the record's own
  EXPECT_FLOAT_EQ(p->parameters().src_max, 0.9f * 4095.0f);

  // Levels as fractions of the bit depth the white level falls in.
  document_->record.levels.final_maximum = 15000;
  retake_document(*p);
  s.scalars().colorMatrixBlackLevel = 1.0f;
  p->setColorMatrix(s);
  EXPECT_FLOAT_EQ(p->parameters().black, 0.01f * 16383.0f);
}

TEST_F(SettingsParameters, SaturationHueAndTheFoveonIdentity) {
  auto p = processor();
  QVSettings s;
  // With saturation and hue at their defaults the matrix passes through unchanged, stored row by
  // row.
  const float m[3][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
  s.setColorMatrix(m);
  p->setColorMatrix(s);
  EXPECT_EQ(p->parameters().colorMatrix.matrix, (Matrix3{2, 0, 0, 0, 3, 0, 0, 0, 4}));

  s.setColorMatrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  s.scalars().colorMatrixSaturation = -20;  // every output becomes the luminance
  p->setColorMatrix(s);
  const Matrix3& grey = p->parameters().colorMatrix.matrix;
  // The luminance weights sum to 1; at saturation -20 each of the three rows equals them, so all
  // outputs are the same.
  const float w[3] = {0.2126f, 0.7152f, 0.0722f};
  for (size_t k = 0; k < 3; ++k) {
    for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(grey[3 * k + j], w[k], 1e-6) << k << j;
  }

  s.scalars().colorMatrixSaturation = 0;
  s.scalars().colorMatrixHue = 30;
  p->setColorMatrix(s);
  const Matrix3& turned = p->parameters().colorMatrix.matrix;
  for (size_t j = 0; j < 3; ++j) {  // the hue turn keeps the luminance of grey
    EXPECT_NEAR(turned[j] + turned[3 + j] + turned[6 + j], 1.0f, 1e-5);
  }
  // The identity would pass the sum check as well, so an off-diagonal value must show that a turn
  // took place.
  EXPECT_GT(std::abs(turned[1]), 0.01f);

  // For a Foveon image the matrix from the settings is ignored and the identity used, even though
  // m is set again below.
  document_->record.sigma.is_foveon = 1;
  retake_document(*p);
  s.setColorMatrix(m);
  s.scalars().colorMatrixHue = 0;
  p->setColorMatrix(s);
  EXPECT_EQ(p->parameters().colorMatrix.matrix, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(SettingsParameters, ExposureTypes) {
  auto p = processor();
  QVSettings s;
  ProcessingParameters& params = Peer::params(*p);
  s.scalars().exposureType = 0;
  p->setExposure(s);
  EXPECT_FALSE(params.colorMatchingChanged);
  s.scalars().exposureType = 2;
  p->setExposure(s);
  EXPECT_TRUE(params.useLuminanceForExposure);
  params.colorMatchingChanged = false;
  // Going back to type 0 is a change and asks for new colour matching, yet it leaves
  // useLuminanceForExposure as type 2 set it; type 1 is what clears it.
  s.scalars().exposureType = 0;
  p->setExposure(s);
  EXPECT_TRUE(params.colorMatchingChanged);
  EXPECT_TRUE(params.useLuminanceForExposure);
  params.colorMatchingChanged = false;
  s.scalars().exposureType = 1;
  p->setExposure(s);
  EXPECT_TRUE(params.colorMatchingChanged);
  EXPECT_FALSE(params.useLuminanceForExposure);
  params.colorMatchingChanged = false;
  // The same type a second time must not ask for colour matching again.
  p->setExposure(s);
  EXPECT_FALSE(params.colorMatchingChanged);
}

TEST_F(SettingsParameters, GlobalColourOptionsFromThePreferences) {
  struct Case {
    int64_t intent, quality;
    int32_t expectedIntent, expectedQuality;
    uint32_t flags;
  };
  auto p = processor();
  // Intent codes 4 and 5 map crosswise to 3 and 2; codes 0 and 1 both give -1. Quality codes 5 and
  // 99 give the same result, and 7 gives -1 with flags 0x400. One processor runs all rows, so each
  // must overwrite the values of the row before.
  for (const Case& c :
       {Case{1, 99, -1, 2, 0x500}, Case{2, 2, 0, 2, 0x100}, Case{3, 3, 1, 0, 0},
        Case{4, 4, 3, 1, 0x800}, Case{5, 5, 2, 2, 0x500}, Case{0, 7, -1, -1, 0x400}}) {
    set_preference("KWv3_GlobalCMIntent", c.intent);
    set_preference("KWv3_GlobalCMQuality", c.quality);
    p->setColorManagementGlobalOptions();
    const ColorEngineParameters& e = p->colorWorld().engine;
    EXPECT_EQ(e.colorMatchRenderingIntent, c.expectedIntent) << c.intent;
    EXPECT_EQ(e.colorMatchQuality, c.expectedQuality) << c.quality;
    EXPECT_EQ(e.lcmsQualityFlags, c.flags) << c.quality;
  }
  EXPECT_EQ(p->colorWorld().destProfile.get(), services_->output.get());

  auto job = std::make_shared<FakeJob>();
  p->setProcessingJob(job);
  p->setColorManagementGlobalOptions();
  EXPECT_EQ(p->colorWorld().destProfile.get(), services_->output.get());  // the job has none
  // Once the job has a profile it takes the place of the services' one, and the JPEG 2000 override
  // then replaces even that.
  job->output = make_test_profile(2.4f);
  p->setColorManagementGlobalOptions();
  EXPECT_EQ(p->colorWorld().destProfile.get(), job->output.get());
  p->overrideOutputProfileToSRGBForJPEG2000();
  EXPECT_EQ(p->colorWorld().destProfile.get(), services_->srgb.get());
}

TEST_F(SettingsParameters, ChromaVariantsComeInPairs) {
  auto p = processor();
  QVSettings s;
  s.setChromaVariantProfile(variant_.get(), master_.get());
  p->setChromaVariantProfile(s);
  EXPECT_TRUE(p->colorWorld().chromaVariantProfile);
  EXPECT_TRUE(p->colorWorld().chromaVariantMasterProfile);
  // A variant without its master counts as no variant, and both slots filled by the first call are
  // emptied.
  QVSettings lone;
  lone.setChromaVariantProfile(variant_.get(), nullptr);
  p->setChromaVariantProfile(lone);
  EXPECT_FALSE(p->colorWorld().chromaVariantProfile);
  EXPECT_FALSE(p->colorWorld().chromaVariantMasterProfile);
}

TEST_F(SettingsParameters, BlackAndWhiteTypes) {
  auto p = processor();
  QVSettings s;
  SettingsScalars& f = s.scalars();
  f.bwType = 6;
  f.bwRed = 50;
  f.bwGreen = 40;
  f.bwBlue = 30;
  f.bwConstant = 0;
  f.bwPreserveLuminosity = true;
  p->setBW(s);
  // The channels add up to 120 percent; preserving luminosity takes the extra 0.2 off in equal
  // thirds, giving about 0.433, 0.333 and 0.233, which sum to 1.
  const double r = 0.2 / 3.0;
  EXPECT_NEAR(p->parameters().blackAndWhite.bwRed, 0.5 - r, 1e-6);
  EXPECT_NEAR(p->parameters().blackAndWhite.bwGreen, 0.4 - r, 1e-6);
  EXPECT_NEAR(p->parameters().blackAndWhite.bwBlue, 0.3 - r, 1e-6);
  EXPECT_EQ(p->parameters().blackAndWhite.bwConstant, 0.0f);
  EXPECT_FALSE(p->parameters().whiteBalanceUpdateNeeded);

  // Type 9 asks for a white balance update and has no profile, where type 6 asked for no update.
  f.bwType = 9;
  p->setBW(s);
  EXPECT_TRUE(p->parameters().whiteBalanceUpdateNeeded);
  EXPECT_FALSE(p->colorWorld().bwProfile);

  f.bwType = 5;
  f.bwHue = 45;
  f.bwChroma = 12;
  p->setBW(s);
  EXPECT_TRUE(p->colorWorld().bwProfile);
  EXPECT_EQ(p->parameters().blackAndWhite.bwHue, 45);
  // Types 5 and 1 have a profile; type 3 after them must drop the one left behind, while its code
  // is still recorded.
  f.bwType = 1;
  p->setBW(s);
  EXPECT_TRUE(p->colorWorld().bwProfile);
  f.bwType = 3;
  p->setBW(s);
  EXPECT_FALSE(p->colorWorld().bwProfile);
  EXPECT_EQ(p->colorWorld().bwType, 3);
}

TEST_F(SettingsParameters, HotAndDeadThresholdsAndTheRedemosaicRules) {
  auto p = processor();
  QVSettings s;
  SettingsScalars& f = s.scalars();
  ProcessingParameters& params = Peer::params(*p);
  f.noiseReductionType = 1;
  // 7 means off for a threshold: the filter is disabled with both at 7 and enabled once the dead
  // one drops to 6.
  f.noiseReductionHotThreshold = f.noiseReductionDeadThreshold = 7;
  p->setSharpenNoiseReduction(s);
  EXPECT_FALSE(params.noiseReduction.nrHotDeadFilterEnabled);
  EXPECT_TRUE(params.imageInterpolationNeeded);  // thresholds moved from 6 on a Bayer image

  f.noiseReductionDeadThreshold = 6;
  p->setSharpenNoiseReduction(s);
  EXPECT_TRUE(params.noiseReduction.nrHotDeadFilterEnabled);

  // X-Trans: the hot and dead filter does not ask for a new demosaic (rule B).
  document_->record.filters = kFiltersXTrans;
  retake_document(*p);
  params.imageInterpolationNeeded = false;
  f.noiseReductionHotThreshold = 5;
  p->setSharpenNoiseReduction(s);
  EXPECT_FALSE(params.imageInterpolationNeeded);

  // Switching noise reduction off clears the filter and sets both thresholds to 7 (rule A).
  f.noiseReductionType = 0;
  p->setSharpenNoiseReduction(s);
  EXPECT_FALSE(params.noiseReduction.nrHotDeadFilterEnabled);
  EXPECT_EQ(params.noiseReduction.nrHotThreshold, 7);
  EXPECT_EQ(params.noiseReduction.nrDeadThreshold, 7);
  EXPECT_TRUE(params.imageInterpolationNeeded);
  EXPECT_EQ(params.noiseReduction.nrARadius, 0.0f);
}

TEST_F(SettingsParameters, SharpeningFieldsOfOtherTypesAreKept) {
  auto p = processor();
  QVSettings s;
  SettingsScalars& f = s.scalars();
  f.sharpenType = 6;
  // Edge detail is divided by 100, 125 giving 1.25, and micro detail by 25, 10 giving 0.4.
  f.sharpenRevealEdgeDetail = 125.0f;
  f.sharpenRevealMicroDetail = 10.0f;
  p->setSharpenNoiseReduction(s);
  EXPECT_FLOAT_EQ(p->parameters().sharpening.revealEdgeDetail, 1.25f);
  EXPECT_FLOAT_EQ(p->parameters().sharpening.revealMicroDetail, 0.4f);
  // Type 9 is not accepted and is stored as 0; the edge detail set under type 6 stays, so
  // switching types does not wipe the fields of another type.
  f.sharpenType = 9;
  p->setSharpenNoiseReduction(s);
  EXPECT_EQ(p->parameters().sharpening.sharpenType, 0);
  EXPECT_FLOAT_EQ(p->parameters().sharpening.revealEdgeDetail, 1.25f);
}

}  // namespace
