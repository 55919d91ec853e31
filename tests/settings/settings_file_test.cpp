/*
 * Checks how settings records are written to property list files and read back. Most tests put a
 * small XML body into a scratch directory, load it and compare the record with expected values or,
 * through changed_fields, with a fresh record, so that a field that moves unexpectedly shows up by
 * name. The round-trip tests go the other way: they change a record, save it, load the file and
 * compare the two. Profile lookups go to fake services that note the names asked for, and each
 * test gets its own directory and services, so one test's requests do not show up in another's.
 */
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/foundation/property_list.h"
#include "settings/qv_settings.h"
#include "tests/settings/fake_settings_services.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using foundation::PlistValue;
using settings_test::changed_fields;
using settings_test::FakeSettingsServices;
using settings_test::fill_non_default;
using Names = std::set<std::string>;

// Wraps key and value elements in a complete XML property list whose top level is a dictionary.
// The body goes in unescaped, so callers must pass well-formed markup; a case that needs another
// top level has to spell out its own document.
std::string plist_xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         body + "</dict>\n</plist>\n";
}

// The two keys a file must have to load at all. Tests append their own keys to this, so anything
// else in the loaded record comes from those keys or from defaults.
const std::string kHeader =
    "<key>kvtQuillmarkSettingsVersion</key><string>1.1.0</string>"
    "<key>name</key><string>Test</string>";

// Googletest constructs this fixture anew for each test. The members are initialised before the
// constructor body runs, so the services already exist when the profiles are added to them.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() { settings_test::add_fill_profiles(*services); }

  std::shared_ptr<QVSettings> make() { return std::make_shared<QVSettings>(services); }
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // path is handed to a reader. Binary mode keeps the bytes as given, which the binary property
  // list test depends on. An existing file of that name is replaced.
  std::filesystem::path write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Each call rewrites the same in.kwsf, so only the latest body is on disk. Returns null when the
  // loader refuses the file; callers assert on that before using the record.
  std::shared_ptr<QVSettings> load_xml(const std::string& body) {
    return QVSettings::initWithFileAtPath(write("in.kwsf", plist_xml(body)), services);
  }
  // The name already carries .kwsf, so the file is written under exactly this path. Overwriting is
  // on because a test may call this repeatedly in a loop. EXPECT is used since ASSERT cannot
  // return from a function with a result.
  std::shared_ptr<QVSettings> round_trip(const QVSettings& settings) {
    const std::filesystem::path path = dir / "trip.kwsf";
    EXPECT_TRUE(settings.saveSettingsToFileAtPath(path, true));
    return QVSettings::initWithFileAtPath(path, services);
  }

  test_support::ScratchDir dir;
  std::shared_ptr<FakeSettingsServices> services = std::make_shared<FakeSettingsServices>();
};

TEST_F(SettingsFileTest, VersionAndNameAloneGiveTheInitialValues) {
  const auto loaded = load_xml(kHeader);
  ASSERT_NE(loaded, nullptr);
  // demosaicType differs because loading settles it to 300 when the file does not give it, while a
  // fresh record holds another value. The version is not listed, so a fresh record also says
  // 1.1.0.
  EXPECT_EQ(changed_fields(*make(), *loaded), (Names{"name", "demosaicType"}));
  EXPECT_EQ(loaded->name(), "Test");
  // With no adjustment keys in the file, all three kinds stay at 3; GoldenFileLoadsToItsValues
  // shows them turning to 2 once a related value is present.
  EXPECT_EQ(loaded->saturationType(), 3);
  EXPECT_EQ(loaded->contrastType(), 3);
  EXPECT_EQ(loaded->brightnessType(), 3);
  EXPECT_EQ(loaded->demosaicType(), 300);
}

// Each file that cannot be used says why.
TEST_F(SettingsFileTest, UnreadableFilesGiveNothing) {
  const std::string notRead = "it cannot be read as a property list";
  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  // The truncated case keeps 150 characters: the XML declaration and the document type take 142,
  // so the cut falls inside the opening plist tag and the parser never reaches the dictionary. The
  // other unreadable cases are no property list at all.
  const Case cases[] = {
      {"no name", plist_xml("<key>kvtQuillmarkSettingsVersion</key><string>1.1.0</string>"),
       "its required \"name\" key is missing"},
      {"no version", plist_xml("<key>name</key><string>Test</string>"),
       "its required \"kvtQuillmarkSettingsVersion\" key is missing"},
      {"name not a string",
       plist_xml("<key>kvtQuillmarkSettingsVersion</key><string>1</string>"
                 "<key>name</key><integer>4</integer>"),
       "its required \"name\" key does not hold text"},
      {"array at the top",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
       "it does not hold a dictionary of settings"},
      {"truncated", plist_xml(kHeader).substr(0, 150), notRead},
      {"not a property list", "name = Test; version = 1.1.0", notRead},
      {"empty", "", notRead},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a reason left by the previous case cannot satisfy this one.
    std::string why;
    EXPECT_EQ(QVSettings::initWithFileAtPath(write("bad.kwsf", c.text), services, &why), nullptr)
        << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  std::string why;
  // This path was never written: a missing file gives the same reason as unreadable contents.
  EXPECT_EQ(QVSettings::initWithFileAtPath(dir / "missing.kwsf", services, &why), nullptr);
  EXPECT_EQ(why, notRead);

  // A record whose name is none writes a file that cannot be read back.
  const auto unnamed = make();
  unnamed->setName(std::nullopt);
  // Asserted because a file that was never written would also load as null, and the next check
  // would then pass without testing the missing name.
  ASSERT_TRUE(unnamed->saveSettingsToFileAtPath(dir / "unnamed.kwsf", true));
  EXPECT_EQ(QVSettings::initWithFileAtPath(dir / "unnamed.kwsf", services), nullptr);
}

// What a round trip of the filled record loses: values the settings in force do not use.
const Names kFilledLosses = {
    // bwType 7 uses the mixer, not chroma and hue
    "bwChroma", "bwHue",
    // sharpenType 7 is hybrid sharpening
    "sharpenUSMRadius", "sharpenUSMAmount", "sharpenUSMThreshold", "sharpenDoGRadius1",
    "sharpenDoGRadius2", "sharpenDoGAmount", "sharpenRLDeconvolutionRadius",
    "sharpenRLDeconvolutionIterations", "sharpenHighPassRadius", "sharpenHighPassAmount",
    "sharpenHighPassType", "sharpenRevealRadius", "sharpenRevealEdgeDetail",
    "sharpenRevealMicroDetail", "sharpenRevealType",
    // levels and limits below 0, the baseline outside -1..1, the rating below -1
    "colorMatrixBlackLevel", "colorMatrixBlackLimit", "colorMatrixWhiteLevel",
    "colorMatrixWhiteLimit", "colorMatrixBaselineExposure", "imageStarRating",
    // an input profile is held, so the primaries are not stored
    "srcProfileRed_x", "srcProfileRed_y", "srcProfileGreen_x", "srcProfileGreen_y",
    "srcProfileBlue_x", "srcProfileBlue_y", "srcProfileWhite_x", "srcProfileWhite_y",
    "srcProfileGamma",
    // never stored
    "wbRedBalance", "wbGreenBalance", "wbBlueBalance", "chromaVariantProfile"};

// Fills every listed field with a non-default value, applies one change, saves, loads and
// compares. The sets must match exactly, so the test fails both when a value is newly lost and
// when one listed as lost starts to survive.
TEST_F(SettingsFileTest, RoundTripLosesExactlyWhatIsNotInForce) {
  struct Case {
    const char* name;
    std::function<void(QVSettings&)> change;
    Names kept;  // taken out of kFilledLosses
    Names lost;  // added to it
  };
  // Most cases switch one kind and so move fields between kept and lost. For example, sharpenType
  // 2 brings the three unsharp mask values back and drops the two hybrid values that type 7 had
  // kept. A field that no case names must behave as in the filled record.
  const Case cases[] = {
      {"filled", [](QVSettings&) {}, {}, {}},
      {"bw tone",
       [](QVSettings& s) { s.setBWType(5); },
       {"bwChroma", "bwHue"},
       {"bwRed", "bwGreen", "bwBlue", "bwConstant", "bwPreserveLuminosity", "bwPreset"}},
      {"unsharp mask",
       [](QVSettings& s) { s.setSharpenType(2); },
       {"sharpenUSMRadius", "sharpenUSMAmount", "sharpenUSMThreshold"},
       {"sharpenHybridBlurAmount", "sharpenHybridSharpenAmount"}},
      {"deconvolution",
       [](QVSettings& s) { s.setSharpenType(4); },
       {"sharpenRLDeconvolutionRadius", "sharpenRLDeconvolutionIterations"},
       {"sharpenHybridBlurAmount", "sharpenHybridSharpenAmount"}},
      {"reveal",
       [](QVSettings& s) { s.setSharpenType(6); },
       {"sharpenRevealRadius", "sharpenRevealEdgeDetail", "sharpenRevealMicroDetail",
        "sharpenRevealType"},
       {"sharpenHybridBlurAmount", "sharpenHybridSharpenAmount"}},
      {"no noise reduction",
       [](QVSettings& s) { s.setNoiseReductionType(0); },
       {},
       {"noiseReductionChrominance", "noiseReductionLuminance", "noiseReductionHotThreshold",
        "noiseReductionDeadThreshold", "noiseReductionFlagHotDeadPixels",
        "noiseReductionPatternFilterEnabled", "noiseReductionSoftLookEnabled",
        "noiseReductionChromalogic", "noiseReductionEarlyStage"}},
      {"no clarity", [](QVSettings& s) { s.setClarityAmount(0); }, {}, {"clarityType"}},
      {"negative edge mask",
       [](QVSettings& s) { s.setEdgeMaskAmount(-1); },
       {},
       {"edgeMaskType", "edgeMaskAmount"}},
      {"black level set",
       [](QVSettings& s) { s.setColorMatrixBlackLevel(0.25f); },
       {"colorMatrixBlackLevel"},
       {"colorMatrixFlare"}},
      {"levels at zero, baseline and rating in range",
       [](QVSettings& s) {
         // These values sit on the edge of what is stored: 0 for a limit or level and -1 for the
         // baseline and the rating all survive. colorMatrixBlackLevel and colorMatrixWhiteLimit
         // are left as filled, so they stay among the losses.
         s.setColorMatrixBlackLimit(0);
         s.setColorMatrixWhiteLevel(0);
         s.setColorMatrixBaselineExposure(-1.0f);
         s.setImageStarRating(-1.0);
       },
       {"colorMatrixBlackLimit", "colorMatrixWhiteLevel", "colorMatrixBaselineExposure",
        "imageStarRating"},
       {}},
      {"zero multiplier",
       [](QVSettings& s) { s.setWBGreenMultiplier(0); },
       {},
       {"wbGreenMultiplier"}},
      {"custom input profile",
       [](QVSettings& s) {
         // Replaces the filled input profile with primaries. Kind 17 stores them, so all nine
         // primary fields leave the list of losses, while srcProfile itself still compares equal
         // after loading.
         s.setCustomSrcProfileWithRed_x(0.7f, 0.3f, 0.2f, 0.7f, 0.1f, 0.05f, 0.31f, 0.32f, 2.2f);
         s.setSrcProfileType(17);
       },
       {"srcProfileRed_x", "srcProfileRed_y", "srcProfileGreen_x", "srcProfileGreen_y",
        "srcProfileBlue_x", "srcProfileBlue_y", "srcProfileWhite_x", "srcProfileWhite_y",
        "srcProfileGamma"},
       {}},
      {"masks of a partial preset",
       [](QVSettings& s) {
         // The masks no longer both hold -1, so this case is saved as .kwpre. No field is gained
         // or lost by that: a partial preset still stores the values outside its masks.
         s.setSubsetType(0x8);
         s.setSubsetType2(0);
       },
       {},
       {}},
  };
  for (const Case& c : cases) {
    const auto original = make();
    fill_non_default(*original);
    // Runs after the fill, which would otherwise overwrite the case's own values.
    c.change(*original);
    Names expected = kFilledLosses;
    for (const std::string& name : c.kept) expected.erase(name);
    expected.insert(c.lost.begin(), c.lost.end());
    // Given without an extension so that the writer has to choose one from the masks.
    const std::filesystem::path path = dir / "trip";
    ASSERT_TRUE(original->saveSettingsToFileAtPath(path, true)) << c.name;
    // Mirrors the writer's rule: .kwsf only when both masks are -1, otherwise .kwpre. It is worked
    // out after the change, because the last case alters the masks.
    const bool whole = original->subsetType() == -1 && original->subsetType2() == -1;
    const auto loaded =
        QVSettings::initWithFileAtPath(dir / (whole ? "trip.kwsf" : "trip.kwpre"), services);
    ASSERT_NE(loaded, nullptr) << c.name;
    EXPECT_EQ(changed_fields(*original, *loaded), expected) << c.name;
  }
  // Checked once after the loop, so it covers the saves and loads of all the cases.
  EXPECT_TRUE(services->alerts.empty());
}

// The default depends on the soft look flag: 320 with it, 300 without.
TEST_F(SettingsFileTest, DemosaicZeroComesBackAsTheDefaultMethod) {
  for (const bool soft_look : {false, true}) {
    const auto settings = make();
    // Needed for the flag to reach the file: with noise reduction type 0 the soft look value is
    // not stored, as the "no noise reduction" case above shows, and both passes would then load as
    // 300.
    settings->setNoiseReductionType(1);
    settings->setNoiseReductionSoftLookEnabled(soft_look);
    const auto loaded = round_trip(*settings);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->demosaicType(), soft_look ? 320 : 300);
  }
}

// Loads one file that mixes most kinds of value: integers and reals used for each other, binary
// data, a curve, a rectangle spread over four keys, and a key the reader does not know, which must
// not stop the load.
TEST_F(SettingsFileTest, GoldenFileLoadsToItsValues) {
  const auto loaded = QVSettings::initWithFileAtPath(
      write("golden.kwsf",
            plist_xml("<key>kvtQuillmarkSettingsVersion</key><string>1.0.2</string>\n"
                      "<key>name</key><string>Golden</string>\n"
                      "<key>srcProfileType</key><integer>14</integer>\n"
                      "<key>workingProfileType</key><integer>2</integer>\n"
                      "<key>destProfileType</key><integer>5</integer>\n"
                      "<key>colorMatrix</key><data>P8AAAL6AAAAAAAAAPczMzT9MzM09zMzNAAAAAL8AAAA/wAAA"
                      "</data>\n"
                      "<key>exposureCompensation</key><real>0.5</real>\n"
                      "<key>highlightCorrection</key><integer>40</integer>\n"
                      "<key>bwType</key><integer>7</integer>\n"
                      "<key>bwRed</key><integer>50</integer>\n"
                      "<key>sharpenType</key><real>4</real>\n"
                      "<key>sharpenRLDeconvolutionIterations</key><real>15.9</real>\n"
                      "<key>saturation</key><integer>12</integer>\n"
                      "<key>brightnessHighlights</key><integer>-5</integer>\n"
                      "<key>rgbCurve</key><array><integer>0</integer><integer>0</integer>"
                      "<real>64.5</real><integer>80</integer><integer>255</integer>"
                      "<integer>255</integer></array>\n"
                      "<key>rgbCurveGamma</key><real>1.2</real>\n"
                      "<key>cropRectX</key><real>12.5</real>\n"
                      "<key>cropRectY</key><real>8</real>\n"
                      "<key>cropRectWidth</key><real>600</real>\n"
                      "<key>cropRectHeight</key><real>400</real>\n"
                      "<key>useBlackPointCompensation</key><false/>\n"
                      "<key>imageStarRating</key><real>3</real>\n"
                      "<key>subsetType</key><integer>8</integer>\n"
                      "<key>noiseReductionSoftLookEnabled</key><true/>\n"
                      "<key>lensProfileData</key><data>TENQOlpvb20=</data>\n"
                      "<key>dngCameraProfileData</key><data>RENQOk5ldXRyYWw=</data>\n"
                      "<key>unknownKey</key><string>ignored</string>\n")),
      services);
  ASSERT_NE(loaded, nullptr);
  // The version is kept as the file gives it, not raised to the 1.1.0 of a fresh record.
  EXPECT_EQ(loaded->version(), "1.0.2");
  EXPECT_EQ(loaded->name(), "Golden");
  // Kind 14 is asked for by name; the fake has no such profile, so the kind stays as read.
  EXPECT_EQ(loaded->srcProfileType(), 14);
  EXPECT_EQ(loaded->srcProfile(), nullptr);
  EXPECT_EQ(loaded->scalars().workingProfileType, 2);
  EXPECT_EQ(loaded->workingProfileDescription(), "Beta RGB");
  EXPECT_EQ(loaded->destProfileType(), 5);
  EXPECT_EQ(loaded->destProfileDescription(), "sRGB IEC61966-2.1");
  float matrix[3][3];
  loaded->getColorMatrix(matrix, nullptr);
  // Exact comparison works even for 0.8f, because the matrix is stored as the bytes of 32-bit
  // floats and never passes through decimal text.
  EXPECT_EQ(matrix[0][0], 1.5f);
  EXPECT_EQ(matrix[0][1], -0.25f);
  EXPECT_EQ(matrix[1][1], 0.8f);
  EXPECT_EQ(matrix[2][1], -0.5f);
  EXPECT_EQ(loaded->exposureCompensation(), 0.5f);
  EXPECT_EQ(loaded->highlightCorrection(), 40);
  EXPECT_EQ(loaded->bwType(), 7);
  EXPECT_EQ(loaded->bwRed(), 50);
  EXPECT_FALSE(loaded->bwPreserveLuminosity());  // a mixer kind without the key
  // sharpenType is stored as a real and read into an integer. The iteration count below is cut
  // rather than rounded: 15.9 becomes 15.
  EXPECT_EQ(loaded->sharpenType(), 4);
  EXPECT_EQ(loaded->sharpenRLDeconvolutionIterations(), 15);
  // No kind is stored in this file. The saturation value makes its kind 2, and a
  // brightnessHighlights value alone does the same for brightness; contrast has no value and stays
  // at 3.
  EXPECT_EQ(loaded->saturationType(), 2);
  EXPECT_EQ(loaded->contrastType(), 3);
  EXPECT_EQ(loaded->brightnessType(), 2);
  // A curve is a flat list of x and y pairs, here (0, 0), (64.5, 80) and (255, 255). Integers and
  // reals may be mixed in one array.
  EXPECT_EQ(loaded->rgbCurve(), (SettingsCurve{0, 0, 64.5, 80, 255, 255}));
  EXPECT_EQ(loaded->rgbCurveGamma(), 1.2f);
  EXPECT_TRUE(loaded->hasRGBCurves());
  EXPECT_EQ(loaded->cropRect(), (QVRect{12.5, 8, 600, 400}));
  EXPECT_FALSE(loaded->useBlackPointCompensation());
  EXPECT_EQ(loaded->imageStarRating(), 3.0);
  EXPECT_EQ(loaded->subsetType(), 8);
  // Only the first mask is in the file, so the second keeps its initial -1.
  EXPECT_EQ(loaded->subsetType2(), -1);
  // The soft look flag picks 320 even though the file has no noiseReductionType.
  EXPECT_EQ(loaded->demosaicType(), 320);
  // The file has no key for either of these two names; both are taken from the profile data.
  EXPECT_EQ(loaded->lensProfileLensPrettyName(), "Zoom");
  EXPECT_EQ(loaded->dngCameraProfileName(), "Neutral");
  // The order of requests is checked as well. Kind 14's name is listed although its lookup found
  // nothing, and no sRGB name appears, so the destination's description did not come from a
  // request of this sort.
  EXPECT_EQ(services->loaded,
            (std::vector<std::string>{"Generic RAW", "Generic RAW Ext Gamut", "Beta RGB"}));
}

TEST_F(SettingsFileTest, BinaryPropertyListsAreRead) {
  plist_t root = plist_new_dict();
  // plist_dict_set_item hands the new node over to the dictionary, so freeing the root later frees
  // the values too.
  plist_dict_set_item(root, "kvtQuillmarkSettingsVersion", plist_new_string("1.1.0"));
  plist_dict_set_item(root, "name", plist_new_string("Binary"));
  plist_dict_set_item(root, "hue", plist_new_uint(17));
  plist_dict_set_item(root, "flipVertical", plist_new_bool(1));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  plist_free(root);
  // Copied with its length, since binary property lists contain zero bytes that would end a plain
  // C string. The copy must be made before the library's buffer is freed.
  const std::string text(bytes, length);
  plist_to_bin_free(bytes);
  const auto loaded = QVSettings::initWithFileAtPath(write("binary.qmsf", text), services);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name(), "Binary");
  EXPECT_EQ(loaded->hue(), 17);
  EXPECT_TRUE(loaded->flipVertical());
}

// Looks at the dictionary before it becomes a file, first for a fresh record and then after a few
// changes, to pin down which keys are written and with which type of number.
TEST_F(SettingsFileTest, WriterKeysFollowTheirConditions) {
  const auto settings = make();
  foundation::PlistDictionary fresh = settings->settingsDictionary();
  // The identity matrix: 3F 80 00 00, three zero groups, 3F 80 00 00, three zero groups,
  // 3F 80 00 00.
  std::vector<uint8_t> identity;
  // Indexes 0, 4 and 8 are the diagonal of a 3x3 matrix laid out row by row. Each pass adds four
  // bytes, high byte first, giving 36 in all.
  for (int i = 0; i < 9; ++i) {
    const bool one = i % 4 == 0;
    identity.insert(identity.end(), {uint8_t(one ? 0x3F : 0), uint8_t(one ? 0x80 : 0), 0, 0});
  }
  ASSERT_NE(fresh["colorMatrix"].as_data(), nullptr);
  EXPECT_EQ(*fresh["colorMatrix"].as_data(), identity);
  Names keys;
  for (const auto& [key, value] : fresh) keys.insert(key);
  // A fresh record stores what is always written, the three adjustment kinds and the
  // multipliers (stored whenever they are not 0).
  EXPECT_EQ(keys,
            (Names{"kvtQuillmarkSettingsVersion", "name", "srcProfileType", "workingProfileType",
                   "destProfileType", "colorMatrix", "noiseReductionVersion", "saturationType",
                   "contrastType", "brightnessType", "wbRedMultiplier", "wbGreenMultiplier",
                   "wbBlueMultiplier"}));
  // Profile kinds are written as integers, unlike sharpenType below, which is written as a real.
  EXPECT_EQ(fresh["workingProfileType"], PlistValue(6));

  // Each of these setters brings out a condition. Type 7 adds the hybrid amounts, which still hold
  // their defaults of 10 and 6. A false flag and a rating of 0 are written, although the fresh
  // record had neither key, and a multiplier of 1 is written because only 0 is left out.
  settings->setSharpenType(7);
  settings->setUseEmbeddedToneCurve(false);
  settings->setWBRedMultiplier(1.0f);
  settings->setImageStarRating(0.0);
  foundation::PlistDictionary changed = settings->settingsDictionary();
  EXPECT_EQ(changed["sharpenType"], PlistValue(7.0));
  EXPECT_EQ(changed["sharpenHybridBlurAmount"], PlistValue(10.0));
  EXPECT_EQ(changed["sharpenHybridSharpenAmount"], PlistValue(6.0));
  EXPECT_EQ(changed["useEmbeddedToneCurve"], PlistValue(false));
  EXPECT_EQ(changed["wbRedMultiplier"], PlistValue(1.0));
  EXPECT_EQ(changed["imageStarRating"], PlistValue(0.0));
  // Green was not touched and is still stored; the unsharp mask radius is not, because type 7 does
  // not use it.
  EXPECT_EQ(changed.count("wbGreenMultiplier"), 1u);
  EXPECT_EQ(changed.count("sharpenUSMRadius"), 0u);
}

// Older files describe white balance as whole steps per channel. With whiteBalanceType 3 the
// loader turns them into multipliers, and these cases fix the arithmetic for both luminosity
// settings.
TEST_F(SettingsFileTest, LegacyWhiteBalanceSteps) {
  struct Case {
    const char* name;
    std::string keys;
    float red;
    float green;
    float blue;
  };
  const double up = 1.0;  // exponent 4/4
  // Without luminosity, step 4 gives 1 + 0.025 * 4 = 1.1 and step -4 gives 1 / 1.1; green has no
  // step and keeps the 0.9 it read. Keeping luminosity, each step also moves the other two
  // channels, with exponent |step| / 4 and bases that depend on channel and direction. With steps
  // -2, 6 and -8 the exponents are 0.5, 1.5 and 2, and red ends near 0.968. The nested casts
  // narrow to float after each factor, which the exact comparison needs.
  const Case cases[] = {
      {"steps without luminosity",
       "<key>whiteBalanceType</key><integer>3</integer>"
       "<key>wbGreenMultiplier</key><real>0.9</real>"
       "<key>wbRedBalance</key><integer>4</integer><key>wbBlueBalance</key><integer>-4</integer>",
       1.0f + 0.025f * 4.0f, 0.9f, 1.0f / (1.0f + 0.025f * 4.0f)},
      {"red step keeping luminosity",
       "<key>whiteBalanceType</key><integer>3</integer><key>wbPreserveLuminosity</key><true/>"
       "<key>wbRedBalance</key><integer>4</integer>",
       static_cast<float>(std::pow(1.025, up)), static_cast<float>(std::pow(0.985, up)),
       static_cast<float>(std::pow(0.985, up))},
      {"all three keeping luminosity",
       "<key>whiteBalanceType</key><integer>3</integer><key>wbPreserveLuminosity</key><true/>"
       "<key>wbRedBalance</key><integer>-2</integer><key>wbGreenBalance</key><integer>6</integer>"
       "<key>wbBlueBalance</key><integer>-8</integer>",
       static_cast<float>(
           static_cast<float>(static_cast<float>(std::pow(0.9756, 0.5)) * std::pow(0.98, 1.5)) *
           std::pow(1.005, 2.0)),
       static_cast<float>(
           static_cast<float>(static_cast<float>(std::pow(1.0152, 0.5)) * std::pow(1.02, 1.5)) *
           std::pow(1.005, 2.0)),
       static_cast<float>(
           static_cast<float>(static_cast<float>(std::pow(1.0152, 0.5)) * std::pow(0.98, 1.5)) *
           std::pow(0.9662, 2.0))},
      {"another mode keeps what it read",
       "<key>whiteBalanceType</key><integer>2</integer>"
       "<key>wbRedMultiplier</key><real>1.25</real><key>wbRedBalance</key><integer>4</integer>",
       1.25f, 1.0f, 1.0f},
      // A step far outside the old panel's range overflows: the multipliers read stay.
      {"overflowing step",
       "<key>whiteBalanceType</key><integer>3</integer><key>wbPreserveLuminosity</key><true/>"
       "<key>wbRedMultiplier</key><real>1.5</real>"
       "<key>wbRedBalance</key><integer>2147483647</integer>",
       1.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const auto loaded = load_xml(kHeader + c.keys);
    ASSERT_NE(loaded, nullptr) << c.name;
    EXPECT_EQ(loaded->wbRedMultiplier(), c.red) << c.name;
    // Step 2147483647 gives an exponent of about 5.4e8, so 1.025 raised to it is infinite and red
    // keeps the 1.5 from the file. Green and blue have no key and stay at 1; the zeros in this row
    // are not compared.
    if (std::string(c.name) == "overflowing step") {
      // 0.985^huge underflows to 0, which is no multiplier either.
      EXPECT_EQ(loaded->wbGreenMultiplier(), 1.0f);
      EXPECT_EQ(loaded->wbBlueMultiplier(), 1.0f);
      continue;
    }
    EXPECT_EQ(loaded->wbGreenMultiplier(), c.green) << c.name;
    EXPECT_EQ(loaded->wbBlueMultiplier(), c.blue) << c.name;
  }
}

// An absent flag has no single default: mixer kind 7 reads it as false, kind 1 as true.
TEST_F(SettingsFileTest, BlackAndWhiteLuminosityFlagWhenAbsent) {
  const auto mixer = load_xml(kHeader + "<key>bwType</key><integer>7</integer>");
  const auto other = load_xml(kHeader + "<key>bwType</key><integer>1</integer>");
  ASSERT_NE(mixer, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(mixer->bwPreserveLuminosity());
  EXPECT_TRUE(other->bwPreserveLuminosity());
}

TEST_F(SettingsFileTest, ProfilesOnRead) {
  // Kind 6 loads no working profile; the file's kinds decide which names are asked for.
  const auto six = load_xml(kHeader + "<key>workingProfileType</key><integer>6</integer>");
  ASSERT_NE(six, nullptr);
  // Compares pointers: for kind 6 the working profile is the very object held as destination, not
  // an equal copy.
  EXPECT_EQ(six->workingProfile(), six->destProfile());
  EXPECT_EQ(services->loaded, (std::vector<std::string>{"Generic RAW"}));

  // Kind 0 carries its bytes; bytes that are no profile are not kept.
  const std::vector<uint8_t> beta = settings_test::profile_bytes("Beta RGB");
  const auto embedded = make();
  embedded->setDestProfile(settings_test::make_profile("Beta RGB").get());
  embedded->setDestProfileType(0);
  // The bytes have to travel through the file here, since kind 0 gives no name to look up.
  const auto loaded = round_trip(*embedded);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->destProfileType(), 0);
  ASSERT_NE(loaded->destProfile(), nullptr);
  EXPECT_EQ(loaded->destProfileDescription(), "Beta RGB");

  const auto garbage = load_xml(kHeader +
                                "<key>srcProfileType</key><integer>0</integer>"
                                "<key>srcProfileData</key><data>AAECAwQFBgcICQ==</data>"
                                "<key>srcProfileGamma</key><real>2.2</real>");
  ASSERT_NE(garbage, nullptr);
  EXPECT_EQ(garbage->srcProfile(), nullptr);
  EXPECT_EQ(garbage->srcProfileType(), 0);
  // The gamma of 2.2 in the file is passed over because a srcProfileData key is present, even
  // though its bytes were refused. Saving the record again does not write those bytes back.
  EXPECT_EQ(garbage->srcProfileGamma(), 1.0f);  // primaries only without profile bytes
  EXPECT_EQ(garbage->settingsDictionary().count("srcProfileData"), 0u);

  // The same gamma without any profile data is taken, so 2.2 arrives and no profile is held.
  const auto primaries = load_xml(kHeader +
                                  "<key>srcProfileType</key><integer>18</integer>"
                                  "<key>srcProfileGamma</key><real>2.2</real>");
  ASSERT_NE(primaries, nullptr);
  EXPECT_EQ(primaries->srcProfileGamma(), 2.2f);
  EXPECT_EQ(primaries->srcProfile(), nullptr);
}

// A known extension is kept whatever the masks say, and its case does not matter: look.KWSF stays
// as it is even with mask 8. Any other name gets one appended, so look.plist becomes
// look.plist.kwsf.
TEST_F(SettingsFileTest, ExtensionRuleAndOverwriteFlag) {
  struct Case {
    const char* given;
    int32_t mask1;
    const char* written;
  };
  const Case cases[] = {
      {"Portrait", -1, "Portrait.kwsf"},     {"Portrait", 8, "Portrait.kwpre"},
      {"D850.qmsf", -1, "D850.qmsf"},        {"look.KWSF", 8, "look.KWSF"},
      {"look.plist", -1, "look.plist.kwsf"}, {"set.kwpre", -1, "set.kwpre"},
  };
  for (const Case& c : cases) {
    const auto settings = make();
    settings->setSubsetType(c.mask1);
    ASSERT_TRUE(settings->saveSettingsToFileAtPath(dir / c.given, false)) << c.given;
    EXPECT_TRUE(std::filesystem::exists(dir / c.written)) << c.given;
    std::filesystem::remove(dir / c.written);
  }

  const auto first = make();
  first->setName("First");
  ASSERT_TRUE(first->saveSettingsToFileAtPath(dir / "keep", false));
  const auto second = make();
  second->setName("Second");
  // The refusal has to look at keep.kwsf, the name actually written; a check on the bare "keep"
  // would find nothing and let the first file be replaced.
  EXPECT_FALSE(second->saveSettingsToFileAtPath(dir / "keep", false));
  EXPECT_EQ(QVSettings::initWithFileAtPath(dir / "keep.kwsf", services)->name(), "First");
  EXPECT_TRUE(second->saveSettingsToFileAtPath(dir / "keep", true));
  EXPECT_EQ(QVSettings::initWithFileAtPath(dir / "keep.kwsf", services)->name(), "Second");
  // A missing parent folder is not created, so saving fails even with overwriting allowed.
  EXPECT_FALSE(second->saveSettingsToFileAtPath(dir / "no such folder" / "x", true));
}

// Hostile values: each bad key is left out and the rest of the file still loads.
TEST_F(SettingsFileTest, HostileValuesAreSkipped) {
  std::string huge = "<key>redCurve</key><array>";
  // Makes 10000 knots. The remainder keeps every number within 0 to 255, so no single value is out
  // of range.
  for (int i = 0; i < 20000; ++i) huge += "<integer>" + std::to_string(i % 256) + "</integer>";
  huge += "</array>";
  // Each entry breaks one rule of the reader: the wrong type for a key, curve numbers outside 0 to
  // 255, x values that go back (0, 200, 100, 255), an odd count, NaN, or a real too large for a
  // float. The short matrix has 16 encoded characters, which is 12 bytes where nine floats need
  // 36.
  const std::pair<const char*, std::string> cases[] = {
      {"string for a number", "<key>hue</key><string>12</string>"},
      {"array for a number", "<key>hue</key><array><integer>1</integer></array>"},
      {"number for a curve", "<key>redCurve</key><integer>3</integer>"},
      {"huge curve", huge},
      {"knot above 255",
       "<key>redCurve</key><array><integer>0</integer><integer>0</integer>"
       "<integer>300</integer><integer>255</integer></array>"},
      {"negative knot",
       "<key>redCurve</key><array><integer>0</integer><integer>-1</integer>"
       "<integer>255</integer><integer>255</integer></array>"},
      {"knots out of order",
       "<key>redCurve</key><array><integer>0</integer><integer>0</integer>"
       "<integer>200</integer><integer>9</integer><integer>100</integer><integer>50</integer>"
       "<integer>255</integer><integer>255</integer></array>"},
      {"odd count",
       "<key>redCurve</key><array><integer>0</integer><integer>0</integer>"
       "<integer>255</integer></array>"},
      {"string in a curve",
       "<key>redCurve</key><array><integer>0</integer><string>0</string>"
       "<integer>255</integer><integer>255</integer></array>"},
      {"NaN knot",
       "<key>redCurve</key><array><integer>0</integer><real>nan</real>"
       "<integer>255</integer><integer>255</integer></array>"},
      {"short matrix", "<key>colorMatrix</key><data>P4AAAD+AAAA/gAAA</data>"},
      {"NaN in the matrix",
       "<key>colorMatrix</key><data>f8AAAAAAAAAAAAAAAAAAAD+AAAAAAAAAAAAAAAAAAAA/gAAA</data>"},
      {"matrix as a string", "<key>colorMatrix</key><string>identity</string>"},
      {"exposure beyond float", "<key>exposureCompensation</key><real>1e300</real>"},
      {"lens data as a string", "<key>lensProfileData</key><string>LCP:Zoom</string>"},
      {"kind as a string", "<key>destProfileType</key><string>1</string>"},
  };
  const auto plain = make();
  for (const auto& [name, keys] : cases) {
    // The valid contrast key shows that the rest of the file is still read after a bad one. It
    // also turns contrastType away from its default, which is why that name is among the expected
    // changes.
    const auto loaded = load_xml(kHeader + keys + "<key>contrast</key><integer>9</integer>");
    ASSERT_NE(loaded, nullptr) << name;
    EXPECT_EQ(loaded->contrast(), 9) << name;
    EXPECT_EQ(changed_fields(*plain, *loaded),
              (Names{"name", "contrast", "contrastType", "demosaicType"}))
        << name;
  }
  // Out-of-range integers saturate rather than wrap.
  const auto big = load_xml(kHeader +
                            "<key>hue</key><integer>1099511627776</integer>"
                            "<key>tcaRed</key><real>-1e20</real>");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->hue(), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(big->tcaRed(), -2147483647 - 1);
}

}  // namespace
