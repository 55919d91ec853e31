/*
 * Checks what setInputProfile makes of the profile kind in the settings and the record of the
 * document: the source profile, the DNG colour specification or camera profile, the embedded
 * matrix, the monochrome flag and the notices to the window. Most tests call select(), which
 * builds a new processor for one kind, and then read the processor's state. The test profiles
 * differ in gamma and are told apart by pointer. Changes to settings_ and document_ last for the
 * rest of a test, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <memory>
#include <string>

#include "color/dng_camera_profile.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using engine_test::FakeColorSpec;
using engine_test::make_test_profile;
using Peer = ImageProcessorTestPeer;

std::string description_of(const IccProfile* profile) {
  return icc_profile_description(profile).value_or("(none)");
}

double red_gamma_of(const IccProfile* profile) {
  const LcmsProfileHandle handle = icc_profile_open(profile, nullptr);
  if (!handle) return 0.0;
  const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(handle.get(), cmsSigRedTRCTag));
  return curve ? cmsEstimateGamma(curve, 0.01) : 0.0;
}

class InputProfile : public engine_test::ProcessorTest {
 protected:
  void SetUp() override {
    first_ = make_test_profile(1.0f);
    second_ = make_test_profile(1.8f);
    chosen_ = make_test_profile(2.2f);
    settings_.setSrcProfile(chosen_.get());
  }

  // Gives the record the first profile, the second, both or neither. The references it held are
  // released first and new ones are retained, so repeated calls stay balanced and first_ and
  // second_ keep their own.
  void embed(bool first, bool second) {
    _QVImageInfo& info = document_->record;
    icc_profile_release(info.colour.embedded_icc_profile1);
    icc_profile_release(info.colour.embedded_icc_profile2);
    info.colour.embedded_icc_profile1 =
        first ? icc_profile_retain(first_.get()).release() : nullptr;
    info.colour.embedded_icc_profile2 =
        second ? icc_profile_retain(second_.get()).release() : nullptr;
  }

  // Makes a new processor each time, so nothing carries over from the kind tried before. The kind
  // itself stays in settings_.
  std::shared_ptr<QVImageProcessor> select(int32_t kind, bool with_document = true) {
    auto p = processor(ProcessorMode::Batch, with_document);
    settings_.scalars().srcProfileType = kind;
    p->setInputProfile(settings_);
    return p;
  }

  // Borrowed from the processor, so the pointer is good only while that processor lives.
  const IccProfile* src(const QVImageProcessor& p) const { return p.colorWorld().srcProfile.get(); }

  // A kit DNG without ColorMatrix1 or 2, open.
  std::shared_ptr<engine_test::FileDocument> withoutColourMatrix() {
    test_support::SyntheticDngOptions options;
    options.without_color_matrix = true;
    // Held by the fixture so that the file exists for the whole test. A second call would replace
    // it.
    plainFile_ = std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(engine_test::patch_chart({{128, 128, 128}}), options),
        ".dng");
    auto document = std::make_shared<engine_test::FileDocument>(plainFile_->path());
    EXPECT_EQ(document->status, 0);
    return document;
  }
  static bool saysNoMatrix(const std::string& notice) {
    // rfind from position 0 can match only at the very start, so this is a prefix test and the
    // rest of the notice may vary.
    return notice.rfind(
               "the file holds no colour matrix (ColorMatrix1) for the input profile \"DNG "
               "Matrix Color",
               0) == 0;
  }
  static constexpr const char* kWithdrawn = engine_test::FakeWindow::kWithdrawn;

  QVSettings settings_;
  IccProfileHandle first_, second_, chosen_;
  std::unique_ptr<test_support::TempFile> plainFile_;
};

TEST_F(InputProfile, WithoutADocumentEveryKindTakesTheChosenOrTheCustomProfile) {
  // Includes the kinds that would read an embedded profile or a DNG specification. With no
  // document there is nothing to read, and they all end at the same profile.
  for (const int32_t kind : {0, 3, 15, 16, 17, 18, 19, 20, 21, 40}) {
    auto p = select(kind, false);
    EXPECT_EQ(src(*p), settings_.srcProfile()) << kind;
    EXPECT_FALSE(p->parameters().usingEmbeddedProfile);
    EXPECT_FALSE(p->parameters().imageInterpolationNeeded);
    EXPECT_TRUE(p->parameters().colorMatchingChanged);
  }
  settings_.setSrcProfile(nullptr);
  auto p = select(17, false);
  EXPECT_EQ(description_of(src(*p)), "Quillmark Custom Profile");
}

TEST_F(InputProfile, EmbeddedProfilesAndTheirMatrices) {
  embed(true, true);
  auto matrix = heap_array_zeroed<float>(9);
  // Numbers the elements by position so that a change of order shows. The matrix expected below is
  // the transpose: the 1 from row 0, column 1 stands in row 1, column 0.
  for (size_t i = 0; i < 9; ++i) matrix[i] = static_cast<float>(i);
  replace_block(document_->record.colour.embedded_pre_profile_matrix1, std::move(matrix));

  auto p = select(15);
  EXPECT_EQ(src(*p), first_.get());
  EXPECT_TRUE(p->parameters().usingEmbeddedProfile);
  EXPECT_EQ(p->parameters().embeddedColorMatrix, (Matrix3{0, 3, 6, 1, 4, 7, 2, 5, 8}));

  p = select(16);
  EXPECT_EQ(src(*p), second_.get());
  // Only the first profile was given a matrix, so the second one comes with the identity.
  EXPECT_EQ(p->parameters().embeddedColorMatrix, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  embed(true, false);
  // Kind 16 asks for the second profile; with only the first embedded, it falls back to that one.
  p = select(16);
  EXPECT_EQ(src(*p), first_.get());
  EXPECT_TRUE(p->parameters().usingEmbeddedProfile);

  embed(false, false);
  // With nothing embedded, both embedded kinds end at the settings' profile, just as kind 5 does.
  for (const int32_t kind : {15, 16, 5}) {
    p = select(kind);
    EXPECT_EQ(src(*p), settings_.srcProfile()) << kind;
    EXPECT_FALSE(p->parameters().usingEmbeddedProfile) << kind;
  }
}

TEST_F(InputProfile, DngColourSpecificationsFromTheFileThenTheCameraDefaults) {
  const auto own = std::make_shared<FakeColorSpec>();
  const auto stored = std::make_shared<FakeColorSpec>();
  document_->colorSpec = own;

  document_->dng = true;
  auto p = select(17);
  EXPECT_EQ(p->dngColorSpec(), own);
  EXPECT_EQ(description_of(src(*p)), "Quillmark RIMM (ProPhoto) Profile");

  // Kind 18 and files that are not DNG take the camera's stored specification.
  services_->colorSpecs["Unique Model"] = stored;
  EXPECT_EQ(select(18)->dngColorSpec(), stored);
  document_->dng = false;
  // The document still has its own specification, but it is no longer marked as DNG, so the stored
  // one is used.
  EXPECT_EQ(select(17)->dngColorSpec(), stored);

  services_->colorSpecs.clear();
  // No source is left now: the document is not DNG and no specification is stored for the camera.
  // The settings' profile takes over.
  p = select(17);
  EXPECT_FALSE(p->dngColorSpec());
  EXPECT_EQ(src(*p), settings_.srcProfile());
}

TEST_F(InputProfile, TheProPhotoGammaFollowsTheMake) {
  document_->dng = true;
  document_->colorSpec = std::make_shared<FakeColorSpec>();
  // "Fuj" and the empty make stand for makes that are not singled out and get the linear profile,
  // just as Canon does.
  for (const auto& [make, gamma] : {std::pair<std::string, double>{"Hasselblad", 1.8},
                                    {"Leaf", 1.8},
                                    {"Canon", 1.0},
                                    {"Fuj", 1.0},
                                    {"", 1.0}}) {
    document_->make = make;
    EXPECT_NEAR(red_gamma_of(src(*select(17))), gamma, 0.01) << make;
  }
}

TEST_F(InputProfile, DngCameraProfilesByKind) {
  const auto own = std::make_shared<QVDNGCameraProfile>();
  const auto attached = std::make_shared<QVDNGCameraProfile>();
  document_->cameraProfile = own;
  document_->dng = true;
  settings_.setDNGCameraProfile(attached);

  // Kind 19 takes the profile of the document, and kind 21 below takes the one attached to the
  // settings.
  auto p = select(19);
  EXPECT_EQ(p->dngCameraProfile(), own);
  EXPECT_EQ(description_of(src(*p)), "Ostravel Rezaruvav Linear RIMM Profile");
  EXPECT_EQ(select(21)->dngCameraProfile(), attached);

  p = select(20);  // a named camera profile attaches nothing here
  EXPECT_FALSE(p->dngCameraProfile());
  EXPECT_EQ(src(*p), settings_.srcProfile());

  // The document keeps its camera profile, yet without the DNG mark neither kind hands it out.
  document_->dng = false;
  EXPECT_FALSE(select(19)->dngCameraProfile());
  EXPECT_FALSE(select(17)->dngCameraProfile());
}

// A DNG without colour matrices under a choice that reads them: the window hears, for each
// choice, that what was said of the last one is withdrawn, then what the develop does instead.
TEST_F(InputProfile, EachChoiceWithdrawsTheLastNoticeBeforeItsOwn) {
  const auto plain = withoutColourMatrix();
  // Set before processor() is called, so that the processor is made with this document.
  document_ = plain;
  const auto window = std::make_shared<engine_test::FakeWindow>();
  auto p = processor();
  p->setImageWindowController(window);
  // Kind 17 causes a withdrawal and then its own notice, while kind 0 causes only a withdrawal:
  // three entries in all.
  for (const int32_t kind : {17, 0}) {
    settings_.scalars().srcProfileType = kind;
    p->setInputProfile(settings_);
  }
  ASSERT_EQ(window->notices.size(), 3u);
  EXPECT_EQ(window->notices[0].second, kWithdrawn);
  EXPECT_TRUE(saysNoMatrix(window->notices[1].second)) << window->notices[1].second;
  EXPECT_EQ(window->notices[2].second, kWithdrawn);
  for (const auto& [document, text] : window->notices) EXPECT_EQ(document, plain) << text;
  EXPECT_TRUE(p->notices().empty());  // the window was told
}

// The window sends an image's settings just after it posts the switch to the image, mostly
// before the preview thread takes the switch over: they are resolved again against the image
// that comes, and the notice is said of it.
TEST_F(InputProfile, SettingsThatCameBeforeTheirImageAreResolvedAgainstIt) {
  const auto plain = withoutColourMatrix();
  const auto window = std::make_shared<engine_test::FakeWindow>();
  auto p = processor(ProcessorMode::Interactive, false);
  p->setImageWindowController(window);
  settings_.scalars().srcProfileType = 17;
  p->setInputProfile(settings_);
  EXPECT_TRUE(window->notices.empty());  // nothing to say without an image
  // The settings are not sent again. Taking the document in is enough to resolve the stored ones
  // against it.
  p->setImageDocument(plain);
  ASSERT_EQ(window->notices.size(), 2u);
  EXPECT_EQ(window->notices[0], std::make_pair(std::shared_ptr<ProcessorDocument>(plain),
                                               std::string(kWithdrawn)));
  EXPECT_EQ(window->notices[1].first, plain);
  EXPECT_TRUE(saysNoMatrix(window->notices[1].second)) << window->notices[1].second;
  // The settings' own profile, as the notice says (from the processor's copy of them).
  EXPECT_EQ(description_of(src(*p)), description_of(settings_.srcProfile()));
}

TEST_F(InputProfile, FoveonMonochromeFollowsTheDemosaicCode) {
  document_->record.sigma.is_foveon = 1;
  embed(true, false);
  // The flag is set before the call, which then decides: code 410 clears it and code 400 keeps it.
  for (const auto& [code, keeps] : {std::pair{410, false}, std::pair{400, true}}) {
    auto p = processor();
    Peer::params(*p).usingSigmaMonochrome = true;
    Peer::params(*p).demosaic.demosaicType = code;
    settings_.scalars().srcProfileType = 15;
    p->setInputProfile(settings_);
    EXPECT_EQ(p->parameters().usingSigmaMonochrome, keeps) << code;
    EXPECT_TRUE(p->parameters().imageInterpolationNeeded) << code;
  }

  embed(true, true);  // the second profile is the monochrome rendering
  auto p = select(16);
  EXPECT_TRUE(p->parameters().usingSigmaMonochrome);
  EXPECT_TRUE(p->parameters().imageInterpolationNeeded);
  EXPECT_EQ(src(*p), second_.get());
}

// With the row unchanged a Foveon image is still developed again, as its develop reads the
// white balance and the noise reduction, and its monochrome flag still follows the demosaic code.
TEST_F(InputProfile, AFoveonImageIsDevelopedAgainWithAnUnchangedRow) {
  document_->record.sigma.is_foveon = 1;
  embed(true, false);
  auto p = select(kInputFirstEmbedded);
  // A reference into the processor, so the checks below see what the second call changes.
  ProcessingParameters& params = Peer::params(*p);
  // Cleared so that the second call, made with the same settings, has to raise it again.
  params.imageInterpolationNeeded = false;
  params.usingSigmaMonochrome = true;
  params.demosaic.demosaicType = 410;
  p->setInputProfile(settings_);
  EXPECT_TRUE(params.imageInterpolationNeeded);
  EXPECT_FALSE(params.usingSigmaMonochrome);
  EXPECT_EQ(src(*p), first_.get());
}

}  // namespace
