#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/source_size.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/engine/tiled_chart_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

using Peer = ImageProcessorTestPeer;

struct Shape {
  uint64_t width, height;
  uint32_t samples, bits;
};

std::string describe(const Shape& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
         std::to_string(s.samples) + "x" + std::to_string(s.bits);
}

TEST_F(ProcessorTest, TheSourceBufferIsKeptWhenTheNewImageIsCloseInSize) {
  struct Case {
    Shape first, second;
    bool kept;
  };
  for (const Case& c : {
           Case{{100, 100, 3, 16}, {100, 100, 3, 16}, false},  // small buffers are never kept
           Case{{1024, 1000, 3, 16}, {1024, 1000, 3, 16}, true},
           Case{{1024, 1000, 3, 16}, {1024, 900, 3, 16}, true},
           Case{{1024, 1000, 3, 16}, {1024, 147, 3, 16}, true},   // 5 MiB less, nearly
           Case{{1024, 1000, 3, 16}, {1024, 146, 3, 16}, false},  // more than 5 MiB less
           Case{{1024, 1000, 3, 16}, {1024, 1001, 3, 16}, false},
           Case{{1024, 1000, 3, 16}, {1024, 1000, 3, 32}, false},
           Case{{1, 5999999, 1, 8}, {1, 757119, 1, 8}, true},  // exactly 5 MiB to spare
           Case{{1, 5999999, 1, 8}, {1, 757118, 1, 8}, false},
       }) {
    SCOPED_TRACE(describe(c.first) + " then " + describe(c.second));
    auto p = processor();
    auto* first =
        Peer::sourceBuffer(*p, c.first.width, c.first.height, c.first.samples, c.first.bits);
    ASSERT_NE(first, nullptr);
    const uint64_t firstBytes =
        *sourceBufferBytes(c.first.width, c.first.height, c.first.samples, c.first.bits);
    EXPECT_EQ(Peer::sourceBufferSize(*p), firstBytes);
    Peer::describeSource(*p, c.first.width, c.first.height);
    // Held here, the first block cannot come back from the allocator as a new one.
    const std::shared_ptr<PixelBlock> held = Peer::sourceBlock(*p);

    auto* second =
        Peer::sourceBuffer(*p, c.second.width, c.second.height, c.second.samples, c.second.bits);
    ASSERT_NE(second, nullptr);
    const uint64_t secondBytes =
        *sourceBufferBytes(c.second.width, c.second.height, c.second.samples, c.second.bits);
    EXPECT_EQ(second == first, c.kept);
    EXPECT_EQ(Peer::sourceBlock(*p) == held, c.kept);
    EXPECT_EQ(Peer::sourceBufferSize(*p), c.kept ? firstBytes : secondBytes);
    // A replaced buffer takes its descriptor with it.
    EXPECT_EQ(p->sourceBitmap().data, c.kept ? first : nullptr);
    ASSERT_GE(Peer::sourceBlock(*p)->size(), secondBytes);
    std::memset(second, 0x5a, secondBytes);
  }
}

TEST_F(ProcessorTest, ASourceBufferThatCannotBeMadeLeavesNone) {
  auto p = processor();
  ASSERT_NE(Peer::sourceBuffer(*p, 1024, 1000, 3, 16), nullptr);
  Peer::describeSource(*p, 1024, 1000);
  EXPECT_EQ(Peer::sourceBuffer(*p, uint64_t{1} << 40, uint64_t{1} << 40, 3, 16), nullptr);
  EXPECT_FALSE(Peer::sourceBlock(*p));
  EXPECT_EQ(Peer::sourceBufferSize(*p), 0u);
  EXPECT_EQ(p->sourceBitmap().data, nullptr);
}

class SourceBufferReuseTest : public ProcessorTest {
 protected:
  void SetUp() override {
    services_->output = icc_profile_create_srgb();
    services_->defaults->set(kPreviewCacheSizeKey, foundation::PlistValue(int64_t{5}));
  }

  // The demosaiced source of the processor's document.
  static std::vector<uint16_t> prepared_source(QVImageProcessor& p) {
    if (p.processImagePrep(true) != 0) return {};
    const QVBitmap& source = p.sourceBitmap();
    const auto* data = static_cast<const uint16_t*>(source.data);
    return {data, data + source.width * source.height * 3};
  }

  std::vector<uint16_t> fresh_source(const std::filesystem::path& file) {
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(std::make_shared<FileDocument>(file));
    p->setSettings(&settings_);
    return prepared_source(*p);
  }

  QVSettings settings_;
};

// Each image is what a processor of its own makes of the file, also when it was written over
// the previous one's pixels, and also when it comes back from the preview cache into them.
TEST_F(SourceBufferReuseTest, AKeptSourceBufferHoldsTheNewImage) {
  struct Case {
    ProcessorMode mode;
    int heightB;
    bool kept;
  };
  for (const Case& c :
       {Case{ProcessorMode::Batch, 890, true}, Case{ProcessorMode::Batch, 910, false},
        Case{ProcessorMode::Interactive, 892, true}}) {
    SCOPED_TRACE(std::to_string(c.heightB));
    // A source of more than 5 MiB, which can be kept for the next image.
    test_support::TempFile fileA(tiled_chart_dng(1000, 900, 40, 40, 0), ".dng");
    test_support::TempFile fileB(tiled_chart_dng(1000, c.heightB, 40, 40, 100), ".dng");
    const std::vector<uint16_t> expectedA = fresh_source(fileA.path());
    const std::vector<uint16_t> expectedB = fresh_source(fileB.path());
    // A DNG's Bayer mosaic develops at its whole default crop.
    ASSERT_EQ(expectedA.size(), size_t{1000} * 900 * 3);
    ASSERT_EQ(expectedB.size(), size_t{1000} * c.heightB * 3);

    auto p = QVImageProcessor::initWithMode(c.mode, services_);
    p->setProcessingJob(std::make_shared<FakeJob>());
    p->setSettings(&settings_);
    auto a = std::make_shared<FileDocument>(fileA.path());
    auto b = std::make_shared<FileDocument>(fileB.path());
    p->setImageDocument(a);
    EXPECT_EQ(prepared_source(*p), expectedA);
    const std::shared_ptr<PixelBlock> blockA = Peer::sourceBlock(*p);

    p->setImageDocument(b);
    EXPECT_EQ(prepared_source(*p), expectedB);
    EXPECT_EQ(Peer::sourceBlock(*p) == blockA, c.kept);
    EXPECT_EQ(p->sourceBitmap().height, static_cast<uint64_t>(c.heightB));
    if (c.mode != ProcessorMode::Interactive) continue;

    // Back to A: its demosaic comes from the cache into the same buffer.
    std::filesystem::remove(fileA.path());
    p->setImageDocument(a);
    EXPECT_EQ(prepared_source(*p), expectedA);
    EXPECT_EQ(Peer::sourceBlock(*p), blockA);
    EXPECT_EQ(p->sourceBitmap().height, 900u);
  }
}

}  // namespace
}  // namespace engine_test
