#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/processor.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_chart.h"

// Fakes of the processor's neighbours, recording what the processor tells them, and access to
// the processor's private state for the tests.

namespace engine_test {

class FakeWindow : public ProcessorWindow {
 public:
  void displayCriticalAlertSheet(const std::string& title, const std::string& message) override {
    alerts.emplace_back(title, message);
  }
  void showNotice(const std::shared_ptr<ProcessorDocument>& document,
                  const std::string& text) override {
    notices.emplace_back(document, text);
  }
  void withdrawNotice(const std::shared_ptr<ProcessorDocument>& document) override {
    notices.emplace_back(document, kWithdrawn);
  }
  static constexpr const char* kWithdrawn = "(withdrawn)";
  std::vector<std::pair<std::string, std::string>> alerts;
  // What was said of which document, in order; a withdrawal as kWithdrawn.
  std::vector<std::pair<std::shared_ptr<ProcessorDocument>, std::string>> notices;
};

struct JobStatus {
  std::string text;
  double progress;
  bool isError;
  bool operator==(const JobStatus&) const = default;
};

class FakeJob : public ProcessorJob {
 public:
  void setStatus(const std::string& text, double progress, bool isError) override {
    statuses.push_back({text, progress, isError});
  }
  const IccProfile* outputProfile() const override { return output.get(); }
  std::vector<JobStatus> statuses;
  IccProfileHandle output;
};

class FakePanel : public ProcessorSettingsPanel {
 public:
  void setImageProcessor(std::weak_ptr<QVImageProcessor> processor) override {
    held = processor;
    if (auto p = processor.lock(); p && settings) p->settingsChanged(settings.get());
  }
  void setWBValues(float red, float green, float blue, bool fromDropper) override {
    shown.push_back({red, green, blue, fromDropper});
  }
  std::weak_ptr<QVImageProcessor> held;
  std::shared_ptr<QVSettings> settings;  // sent back at once when set
  std::vector<std::tuple<float, float, float, bool>> shown;
};

// Answers a fixed camera-to-RIMM matrix (the identity unless set) and keeps the neutrals it
// was asked for.
class FakeColorSpec : public DngColorSpecModel {
 public:
  bool getCameraToRIMM(double m[3][3], double red, double green, double blue) const override {
    asked.push_back({red, green, blue});
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = rimm[static_cast<size_t>(i * 3 + j)];
    return answers;
  }
  std::array<double, 9> rimm{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool answers = true;
  mutable std::vector<std::array<double, 3>> asked;
};

// A document over a record of its own; the record's heap members are released with it.
class FakeDocument : public ProcessorDocument {
 public:
  FakeDocument();
  ~FakeDocument() override;
  const _QVImageInfo* info() const override { return &record; }
  std::string cameraID() const override { return camera; }
  bool isDNG() const override { return dng; }
  std::shared_ptr<DngColorSpecModel> dngColorSpec() override { return colorSpec; }
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile() override { return cameraProfile; }
  std::string dngUniqueCameraModel() const override { return uniqueModel; }
  std::string fullMake() const override { return make; }
  void clearCancelLoading() override { ++clearCancelCalls; }

  _QVImageInfo record;
  std::string camera = "Camera 1";
  bool dng = false;
  std::shared_ptr<DngColorSpecModel> colorSpec;
  std::shared_ptr<DngCameraProfileModel> cameraProfile;
  std::string uniqueModel = "Unique Model";
  std::string make = "Canon";
  int clearCancelCalls = 0;
};

// A document over a file opened by the raw decoder (a pixel-shift set combined when asked). It
// keeps the record an interactive load hands back, as the application's documents do.
class FileDocument : public FakeDocument {
 public:
  explicit FileDocument(std::filesystem::path file, bool combinePixelShift = false);
  std::string filePath() const override { return path.string(); }
  void setInfo(const _QVImageInfo& loaded) override;

  std::filesystem::path path;
  int status = -1;
};

// Services with defaults of their own, a notification centre of their own, real profiles and
// stored presets and colour specifications.
class FakeServices : public ProcessorServices {
 public:
  FakeServices();
  foundation::UserDefaults& userDefaults() override { return *defaults; }
  foundation::NotificationCenter& notificationCenter() override { return center; }
  const IccProfile* internalUltraGamutRGB_Profile() override { return internal.get(); }
  IccProfileHandle globalOutputProfile() override { return icc_profile_retain(output.get()); }
  const IccProfile* sRGB_Profile() override { return srgb.get(); }
  ProcessorSettingsPanel* settingsController() override { return panel.get(); }
  bool loadWBPreset(int32_t preset, const std::string& cameraID, float* red, float* green,
                    float* blue) override;
  std::shared_ptr<DngColorSpecModel> defaultDNGColorSpecForCamera(
      const std::string& model) override;

  test_support::ScratchDir scratch;
  std::unique_ptr<foundation::UserDefaults> defaults;
  foundation::NotificationCenter center;
  IccProfileHandle internal, output, srgb;
  std::shared_ptr<FakePanel> panel;  // null: no panel
  // (preset, camera) -> multipliers
  std::map<std::pair<int32_t, std::string>, std::tuple<float, float, float>> presets;
  std::map<std::string, std::shared_ptr<DngColorSpecModel>> colorSpecs;
};

// Settings services that make lens profiles from any bytes, answering with the focal length
// and the aperture they are asked for.
std::shared_ptr<SettingsServices> lens_settings_services();

// A profile of our own making, distinct from every other call's.
IccProfileHandle make_test_profile(float gamma = 1.0f);

// Renders the processor's whole source image into `out` (resized to fit); the render's status.
int32_t render_source(QVImageProcessor& p, std::vector<uint16_t>& out, bool doStatus = true);

// The samples of pixel (x, y) of an interleaved 16-bit RGB bitmap.
inline const uint16_t* bitmap_pixel(const QVBitmap& image, uint64_t x, uint64_t y) {
  return static_cast<const uint16_t*>(image.data) + (y * image.width + x) * 3;
}

// Side of each patch that patch_chart draws.
inline constexpr int kChartPatch = 24;
// Flat patches kChartPatch pixels wide in a row, sRGB-encoded 8-bit values.
test_support::RgbImage patch_chart(const std::vector<std::array<uint16_t, 3>>& colours,
                                   int height = kChartPatch);

// A test with services of its own and one document, which the processors it makes take.
class ProcessorTest : public ::testing::Test {
 protected:
  std::shared_ptr<QVImageProcessor> processor(ProcessorMode mode = ProcessorMode::Batch,
                                              bool with_document = true);
  // Hands the processor the document's record as it is now.
  void retake_document(QVImageProcessor& p);

  std::shared_ptr<FakeServices> services_ = std::make_shared<FakeServices>();
  std::shared_ptr<FakeDocument> document_ = std::make_shared<FakeDocument>();
};

}  // namespace engine_test

// The processor's private state, for tests.
struct ImageProcessorTestPeer {
  static ProcessingParameters& params(QVImageProcessor& p) { return p.params_; }
  static std::mutex& processingMutex(QVImageProcessor& p) { return p.passState().mutex; }
  static bool doProcessing(QVImageProcessor& p);
  static bool processingImages(QVImageProcessor& p);
  static bool updateQueued(QVImageProcessor& p) { return p.passState().updateNeeded.load() != 0; }
  // Attaches a demosaiced source of width x height RGB pixels (row-major samples).
  static void setSource(QVImageProcessor& p, uint64_t width, uint64_t height,
                        const std::vector<uint16_t>& samples);
  static void attachScratch(QVImageProcessor& p, uint64_t bytes);
  static void* sourceBuffer(QVImageProcessor& p, uint64_t width, uint64_t height,
                            uint32_t samplesPerPixel, uint32_t bitsPerSample) {
    return p.getSourceBufferForWidth(width, height, samplesPerPixel, bitsPerSample);
  }
  static std::shared_ptr<PixelBlock> sourceBlock(QVImageProcessor& p) { return p.srcBuffer_; }
  static uint64_t sourceBufferSize(QVImageProcessor& p) { return p.srcBufferSize_; }
  static void describeSource(QVImageProcessor& p, uint64_t width, uint64_t height) {
    p.setupSourceBitmap(p.srcBuffer_->data(), width, height);
  }
  static bool scratchEmpty(QVImageProcessor& p);
  static const QVBitmap& previewSource(QVImageProcessor& p) {
    return p.previewBuffers_.wholeSource();
  }
  static void handOverPreview(QVImageProcessor& p) { p.handOverPreview(); }
  // `hook` runs on the preview thread each time it has taken a switch over, before it installs
  // the document. Set while no switch is posted.
  static void onSwitchTakenOver(QVImageProcessor& p, std::function<void()> hook) {
    p.switchTakenOver_ = std::move(hook);
  }
  // `hook` runs on the measuring thread between each white measurement and its keeping.
  static void onWhiteMeasured(QVImageProcessor& p, std::function<void()> hook) {
    p.whiteMeasured_ = std::move(hook);
  }
  // True once the preview thread has carried out every posted switch and shows `document`.
  static bool switchedTo(QVImageProcessor& p, const std::shared_ptr<ProcessorDocument>& document) {
    std::lock_guard lock(p.documentSwitch_.mutex);
    return !p.documentSwitch_.posted && p.documentSwitch_.installed == document;
  }
};
