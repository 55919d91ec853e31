// qv_render: renders a raw file with default develop settings through the batch processor and
// writes 16-bit sRGB as a binary PPM. Each stage the render needed but this build does not
// have is printed as "skipped: <stage>".
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/processor.h"
#include "platform/icc/icc_profile.h"
#include "rawdecoder/open_raw_image.h"
#include "settings/qv_settings.h"
#include "tests/support/srgb_services.h"

namespace {

constexpr const char* kUsage =
    "usage: qv_render [--ev STOPS] IN.raw OUT.ppm\n"
    "  Renders IN with default develop settings (exposure compensation STOPS) to 16-bit sRGB.\n";

class RawFileDocument : public ProcessorDocument {
 public:
  explicit RawFileDocument(std::string path) : path_(std::move(path)) {
    clear_image_info(&record_);
    status = open_raw_image(path_.c_str(), &record_, 0, false, 0, 0, 0, 0);
  }
  ~RawFileDocument() override { release_image_info(&record_); }
  RawFileDocument(const RawFileDocument&) = delete;
  RawFileDocument& operator=(const RawFileDocument&) = delete;
  const _QVImageInfo* info() const override { return &record_; }
  std::string cameraID() const override { return record_.metadata.model; }
  bool isDNG() const override { return record_.dng.is_dng != 0; }
  std::shared_ptr<DngColorSpecModel> dngColorSpec() override { return nullptr; }
  std::shared_ptr<DngCameraProfileModel> dngCameraProfile() override { return nullptr; }
  std::string dngUniqueCameraModel() const override { return record_.metadata.model; }
  std::string fullMake() const override { return record_.metadata.make; }
  void clearCancelLoading() override { clear_cancel_loading(&record_); }
  std::string filePath() const override { return path_; }
  int status = -1;

 private:
  std::string path_;
  _QVImageInfo record_;
};

class ErrorJob : public ProcessorJob {
 public:
  void setStatus(const std::string& text, double, bool isError) override {
    if (isError) error = text;
  }
  const IccProfile* outputProfile() const override { return nullptr; }
  std::string error;
};

bool write_ppm(const std::string& path, const QVBitmap& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n65535\n";
  const auto* samples = static_cast<const uint16_t*>(image.data);
  std::vector<char> bytes(image.width * image.height * 6);
  for (size_t i = 0; i < bytes.size() / 2; ++i) {
    bytes[2 * i] = static_cast<char>(samples[i] >> 8);
    bytes[2 * i + 1] = static_cast<char>(samples[i] & 0xFF);
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "qv_render: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  float ev = 0.0f;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--ev" && i + 1 < argc) {
      const std::string value = argv[++i];
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ev);
      if (error != std::errc() || end != value.data() + value.size()) {
        std::fprintf(stderr, "qv_render: --ev: not a number: %s\n%s", value.c_str(), kUsage);
        return 2;
      }
      continue;
    }
    paths.push_back(arg);
  }
  if (paths.size() != 2) {
    std::fprintf(stderr, "qv_render: expected an input and an output file\n%s", kUsage);
    return 2;
  }
  auto document = std::make_shared<RawFileDocument>(paths[0]);
  if (document->status != 0) {
    return fail("cannot open " + paths[0] + " (status " + std::to_string(document->status) + ")");
  }
  auto processor = QVImageProcessor::initWithMode(ProcessorMode::Batch,
                                                  std::make_shared<test_support::SrgbServices>());
  if (!processor) return fail("the processor cannot be made");
  auto job = std::make_shared<ErrorJob>();
  processor->setProcessingJob(job);
  processor->setImageDocument(document);
  QVSettings settings;
  settings.setExposureCompensation(ev);
  processor->setSettings(&settings);
  int32_t status = processor->processImagePrep(true);
  std::vector<uint16_t> pixels;
  QVBitmap destination;
  if (status == 0) {
    const QVBitmap& source = processor->sourceBitmap();
    pixels.resize(source.width * source.height * 3);
    destination = rgb48Bitmap(pixels.data(), source.width, source.height);
    status = processor->processImage(source, destination, true, true);
  }
  for (SkippedStage stage : processor->skippedStages()) {
    std::printf("skipped: %s\n", std::string(skippedStageName(stage)).c_str());
  }
  if (status != 0) {
    return fail(job->error.empty() ? "render failed with status " + std::to_string(status)
                                   : job->error);
  }
  if (!write_ppm(paths[1], destination)) return fail("cannot write " + paths[1]);
  return 0;
}
