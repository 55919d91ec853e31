/*
 * Builds the test doubles and helpers that drive a QVImageProcessor without an application around
 * it. Documents own an image record, filled by hand or by the raw decoder, and the services answer
 * from maps and profiles that a test can change. ProcessorTest joins one document and one set of
 * services to each processor it makes, so a change to either reaches them all. The peer functions
 * at the end read or plant the processor's private buffers and pass flags directly, bypassing
 * loading.
 */
#include "tests/engine/processor_fixture.h"

#include <cstring>

#include "color/icc_builders.h"
#include "rawdecoder/open_raw_image.h"

namespace engine_test {
namespace {

class AnsweringLensProfile : public LensProfileModel {
 public:
  std::string cameraPrettyName() const override { return "Camera"; }
  std::string lensPrettyName() const override { return "Lens"; }
  std::string profileName() const override { return "Profile"; }
  bool hasDistortionParams() const override { return true; }
  bool hasVignettingParams() const override { return true; }
  // Echoes the two arguments into the parameters, so a test can read back what the caller asked
  // for; the other fields stay as the caller left them.
  bool getDistortionParamsForFocalLength(double focalLength, double focusDistance,
                                         _LCP_DistortParams* params) const override {
    params->focalLength = focalLength;
    params->imageFocalLength = focusDistance;
    return true;
  }
  bool getVignetteParamsForFocalLength(double focalLength, double aperture,
                                       _LCP_VignetteParams* params) const override {
    params->coefficients[0] = focalLength;
    params->coefficients[1] = aperture;
    return true;
  }
};

class LensSettingsServices : public SettingsServices {
 public:
  std::shared_ptr<LensProfileModel> makeLensProfile(std::span<const uint8_t>) override {
    return std::make_shared<AnsweringLensProfile>();
  }
};

}  // namespace

// The record is cleared before a derived constructor runs, so FileDocument opens its file into an
// initialised one.
FakeDocument::FakeDocument() { clear_image_info(&record); }
FakeDocument::~FakeDocument() { release_image_info(&record); }

FileDocument::FileDocument(std::filesystem::path file, bool combinePixelShift)
    : path(std::move(file)) {
  // Set before the open, which receives this record and so can see the choice.
  record.do_combine_pixel_shift = combinePixelShift;
  status = open_raw_image(path.c_str(), &record, 0, false, 0, 0, 0, 0);
  dng = true;
}

void FileDocument::setInfo(const _QVImageInfo& loaded) {
  // The assignment overwrites the whole record, so this document's own cancel flag is saved first
  // and put back afterwards.
  const uint8_t cancel = record.cancel_loading;
  record = loaded;
  record.cancel_loading = cancel;
}

// The defaults file lives inside `scratch`, which must therefore stay declared before `defaults`:
// members are built in declaration order and destroyed in reverse.
FakeServices::FakeServices()
    : defaults(std::make_unique<foundation::UserDefaults>(scratch / "Preferences.plist")),
      internal(make_test_profile(1.0f)),
      output(make_test_profile(2.2f)),
      srgb(icc_profile_create_srgb()) {}

// Preset and camera must both match exactly; on a miss the three outputs are left untouched.
bool FakeServices::loadWBPreset(int32_t preset, const std::string& cameraID, float* red,
                                float* green, float* blue) {
  const auto found = presets.find({preset, cameraID});
  if (found == presets.end()) return false;
  std::tie(*red, *green, *blue) = found->second;
  return true;
}

std::shared_ptr<DngColorSpecModel> FakeServices::defaultDNGColorSpecForCamera(
    const std::string& model) {
  const auto found = colorSpecs.find(model);
  return found != colorSpecs.end() ? found->second : nullptr;
}

std::shared_ptr<SettingsServices> lens_settings_services() {
  return std::make_shared<LensSettingsServices>();
}

int32_t render_source(QVImageProcessor& p, std::vector<uint16_t>& out, bool doStatus) {
  const QVBitmap source = p.sourceBitmap();
  // Sized before data() is taken, since resizing may move the storage. Three samples per pixel: a
  // 4 x 2 source needs 24.
  out.resize(source.width * source.height * 3);
  return p.processImage(source, rgb48Bitmap(out.data(), source.width, source.height), true,
                        doStatus);
}

IccProfileHandle make_test_profile(float gamma) {
  IccProfileHandle profile;
  create_identity_linear_profile(&profile, 1, gamma);
  return profile;
}

std::shared_ptr<QVImageProcessor> ProcessorTest::processor(ProcessorMode mode, bool with_document) {
  auto p = QVImageProcessor::initWithMode(mode, services_);
  if (with_document) p->setImageDocument(document_);
  return p;
}

void ProcessorTest::retake_document(QVImageProcessor& p) {
  // Detaching first makes the second call a change of document rather than a repeat of the same
  // pointer.
  p.setImageDocument(nullptr);
  p.setImageDocument(document_);
}

test_support::RgbImage patch_chart(const std::vector<std::array<uint16_t, 3>>& colours,
                                   int height) {
  test_support::RgbImage chart;
  chart.width = kChartPatch * static_cast<int>(colours.size());
  chart.height = height;
  chart.samples.resize(static_cast<size_t>(chart.width) * chart.height * 3);
  // Integer division picks the patch: with three colours the chart is 72 wide, and x = 50 falls in
  // patch 50 / 24 = 2. No colours give a width of 0 and no samples.
  for (int y = 0; y < chart.height; ++y)
    for (int x = 0; x < chart.width; ++x)
      for (int c = 0; c < 3; ++c)
        chart.samples[(static_cast<size_t>(y) * chart.width + x) * 3 + c] =
            colours[static_cast<size_t>(x / kChartPatch)][static_cast<size_t>(c)];
  return chart;
}

}  // namespace engine_test

// A snapshot taken under the pass mutex, which is not recursive: calling this while holding
// processingMutex() would deadlock.
bool ImageProcessorTestPeer::doProcessing(QVImageProcessor& p) {
  std::lock_guard lock(p.passState().mutex);
  return p.passState().doProcessing;
}

bool ImageProcessorTestPeer::processingImages(QVImageProcessor& p) {
  std::lock_guard lock(p.passState().mutex);
  return p.passState().running;
}

// `samples` should hold width * height * 3 values, which is not checked. The bitmap points into
// srcBuffer_, so it is valid only while that block lives.
void ImageProcessorTestPeer::setSource(QVImageProcessor& p, uint64_t width, uint64_t height,
                                       const std::vector<uint16_t>& samples) {
  p.srcBuffer_ = PixelBlock::allocate(samples.size() * sizeof(uint16_t));
  std::memcpy(p.srcBuffer_->data(), samples.data(), samples.size() * sizeof(uint16_t));
  p.srcQVBitmap_ = rgb48Bitmap(p.srcBuffer_->data(), width, height);
}

// Every size here is in bytes, even behind typed pointers: 4096 bytes hold 1024 floats. The raw
// pointers borrow from the blocks allocated beside them.
void ImageProcessorTestPeer::attachScratch(QVImageProcessor& p, uint64_t bytes) {
  p.cfaBuffer_ = PixelBlock::allocate(bytes);
  p.imageDocumentInfo_.cfa_pix = static_cast<uint16_t*>(p.cfaBuffer_->data());
  p.imageDocumentInfo_.cfa_pix_size = bytes;
  p.processingScratch_.block = PixelBlock::allocate(bytes);
  p.processingScratch_.sharpBlurBufferA = static_cast<float*>(p.processingScratch_.block->data());
  p.processingScratch_.sharpBlurBufferSizeA = bytes;
  p.vImageTempBuffer_.reserve(bytes);
}

// Checks pointers and sizes as well as the blocks, so a block released with its borrowed pointer
// left behind does not count as empty.
bool ImageProcessorTestPeer::scratchEmpty(QVImageProcessor& p) {
  return !p.cfaBuffer_ && !p.processingScratch_.block &&
         p.processingScratch_.sharpBlurBufferA == nullptr &&
         p.processingScratch_.sharpBlurBufferSizeA == 0 && p.vImageTempBuffer_.size() == 0 &&
         p.imageDocumentInfo_.cfa_pix == nullptr && p.imageDocumentInfo_.cfa_pix_size == 0;
}
