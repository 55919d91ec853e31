/*
 * Builds the inputs that the export tests share: colour profiles, fake documents and jobs,
 * patterned images and a limit on file size. Images get their pixels from pattern8 and pattern16,
 * so a test can recompute the value expected at any coordinate. FileSizeLimit changes state of the
 * whole process and puts it back when destroyed.
 */
#include "tests/export/export_fixtures.h"

#include <lcms2.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "tests/support/icc_profile_edits.h"

namespace export_test {

std::vector<uint8_t> rgb_profile_bytes(const std::string& description, uint32_t padding,
                                       double gamma) {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The profile holds its own copies of the curves, so the one curve used for all three channels
  // is freed once, here. The same goes for the description text below.
  cmsFreeToneCurve(curve);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description.c_str());
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  if (padding > 0) {
    // A private data tag whose size the test chooses.
    std::vector<uint8_t> payload(padding, 0x5A);
    cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x70616464), payload.data(), padding);
  }
  return test_support::saved_profile_bytes(profile);
}

IccProfileHandle rgb_profile(const std::string& description) {
  return icc_profile_create(rgb_profile_bytes(description));
}

// Zeroing the record makes its numbers 0 and its pointers null, so a test sets just the fields it
// needs.
FakeDocument::FakeDocument() { std::memset(&record, 0, sizeof record); }

std::shared_ptr<JobImageDocument> FakeServices::openImageDocument(
    const std::filesystem::path& path) {
  // Recorded before the extension check, so attempts that fail are listed too.
  opened.push_back(path);
  if (path.extension() != ".raw") return nullptr;
  return std::make_shared<FakeDocument>();
}

std::shared_ptr<QVJobQueueItem> make_job(QVExportFileType type) {
  auto job = QVJobQueueItem::initWithImageDocument(std::make_shared<FakeDocument>(),
                                                   std::make_shared<FakeServices>());
  job->setFileType(type);
  return job;
}

// The cast is unchecked: the job must hold a FakeDocument, as those from make_job do.
FakeDocument& document_of(const QVJobQueueItem& job) {
  return static_cast<FakeDocument&>(*job.imageDocument());
}

uint8_t pattern8(int64_t x, int64_t y, int channel) {
  return static_cast<uint8_t>(x * 7 + y * 13 + channel * 85);
}

// Values wrap at 16 bits. The channels lie 21845 apart, so at (0, 0) they are 258, 22103 and
// 43948, and swapped channels or bytes show up.
uint16_t pattern16(int64_t x, int64_t y, int channel) {
  return static_cast<uint16_t>(x * 1031 + y * 4099 + channel * 21845 + 0x0102);
}

TestImage argb_image(int64_t width, int64_t height, int64_t row_bytes) {
  if (row_bytes == 0) row_bytes = width * 4;
  TestImage image;
  // Bytes between the end of the pixels and the end of the row keep 0xA5, which makes padding
  // recognisable if it is ever read as pixels.
  image.bytes.assign(static_cast<size_t>(row_bytes * height), 0xA5);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      uint8_t* pixel = image.bytes.data() + y * row_bytes + x * 4;
      pixel[0] = 0xEE;
      for (int c = 0; c < 3; ++c) pixel[1 + c] = pattern8(x, y, c);
    }
  }
  // The buffer points into the image's own vector. Moving the image keeps that pointer good, but a
  // copy's buffer would still refer to the original's bytes.
  image.buffer = {image.bytes.data(), height, width, row_bytes};
  return image;
}

TestImage rgb48_image(int64_t width, int64_t height, int64_t row_bytes) {
  if (row_bytes == 0) row_bytes = width * 6;
  TestImage image;
  image.bytes.assign(static_cast<size_t>(row_bytes * height), 0xA5);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = pattern16(x, y, c);
        // Copied bytewise because a caller's row_bytes may leave samples at odd addresses.
        std::memcpy(image.bytes.data() + y * row_bytes + x * 6 + c * 2, &v, 2);
      }
    }
  }
  image.buffer = {image.bytes.data(), height, width, row_bytes};
  return image;
}

void fill_with_noise(TestImage& image) {
  uint32_t state = 1;
  for (uint8_t& byte : image.bytes) {
    state = state * 1664525 + 1013904223;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    // The fixed seed gives the same noise each run.
    byte = static_cast<uint8_t>(state >> 24);
  }
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so the names are sorted for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  // The signal is ignored before the limit drops, since its default action ends the process. Only
  // the soft limit is lowered, which lets the destructor raise it again.
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  previous_soft_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previous_soft_;
  // Undone in reverse: the limit goes back up while the signal is still ignored.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace export_test
