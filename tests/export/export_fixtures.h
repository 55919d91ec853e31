#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/export_services.h"
#include "export/job_queue_item.h"
#include "platform/icc/icc_profile.h"
#include "platform/imaging/image_buffer.h"
#include "rawdecoder/record/image_info.h"

namespace export_test {

// An sRGB-primaries RGB profile whose description is `description`; `padding` extra bytes of a
// private tag make its length what a test needs (0 for none); its tone curves have `gamma`.
std::vector<uint8_t> rgb_profile_bytes(const std::string& description, uint32_t padding = 0,
                                       double gamma = 2.2);
IccProfileHandle rgb_profile(const std::string& description);

// A document over a record the test fills; texts point at storage the test keeps.
class FakeDocument : public JobImageDocument {
 public:
  FakeDocument();
  const _QVImageInfo* info() const override { return &record; }
  std::string getCameraMakeString() const override { return "Make"; }
  std::string getCameraModelForSettingsString() const override { return "ModelForSettings"; }
  std::string getCameraModelString() const override { return "Model"; }
  std::optional<double> isoSpeed() const override { return 200; }
  QVSize imageSize() const override { return size; }
  bool rawFlipHorizontal() const override { return flip_horizontal; }
  bool rawFlipVertical() const override { return flip_vertical; }
  float rawRotationDegrees() const override { return rotation; }

  _QVImageInfo record;
  QVSize size;
  bool flip_horizontal = false;
  bool flip_vertical = false;
  float rotation = 0;
};

class FakeServices : public ExportServices {
 public:
  std::shared_ptr<JobImageDocument> openImageDocument(const std::filesystem::path& path) override;
  const IccProfile* displayP3_Profile() override { return display_p3.get(); }

  IccProfileHandle display_p3 = rgb_profile("Display P3");
  std::vector<std::filesystem::path> opened;
};

// A job over a fresh FakeDocument with FakeServices.
std::shared_ptr<QVJobQueueItem> make_job(QVExportFileType type);
FakeDocument& document_of(const QVJobQueueItem& job);

// An image of `width` x `height` pixels with `row_bytes` (0: packed) whose pixels follow a
// pattern of the coordinates, as 4-byte (a first byte of 0xEE, then RGB) or 6-byte pixels.
struct TestImage {
  std::vector<uint8_t> bytes;
  ImageBuffer buffer;
};
TestImage argb_image(int64_t width, int64_t height, int64_t row_bytes = 0);
TestImage rgb48_image(int64_t width, int64_t height, int64_t row_bytes = 0);
// Replaces every byte with noise, which no writer can compress much.
void fill_with_noise(TestImage& image);
// The pattern's red, green and blue at (x, y), 8 or 16 bits.
uint8_t pattern8(int64_t x, int64_t y, int channel);
uint16_t pattern16(int64_t x, int64_t y, int channel);

// Names in `folder`, hidden ones included.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// While it lives, files this process writes cannot grow past `bytes` (writes beyond fail with
// EFBIG instead of raising SIGXFSZ): a disk that fills up during a write.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t previous_soft_;
  void (*previous_handler_)(int);
};

}  // namespace export_test
