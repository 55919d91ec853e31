#include "engine/preview_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/image_cache.h"
#include "rawdecoder/record/image_info.h"
#include "tests/engine/processor_fixture.h"

namespace {

// A record whose pixel pointers are the test's own vectors (not released with the record).
struct BorrowedRecord {
  BorrowedRecord() { clear_image_info(&info); }
  void cfa(std::vector<uint16_t>& v) {
    info.cfa_pix = v.data();
    info.cfa_pix_size = v.size() * sizeof(uint16_t);
  }
  void rgb(std::vector<uint16_t>& v) {
    info.img_pix = v.data();
    info.img_pix_size = v.size() * sizeof(uint16_t);
  }
  _QVImageInfo info;
};

TEST(PreviewCacheEntry, KeepsTheSensorBufferFirstAndCopiesItBackWhenTheSizeMatches) {
  std::vector<uint16_t> cfa = {1, 2, 3, 4}, rgb = {9, 9, 9, 9, 9, 9};
  BorrowedRecord r;
  EXPECT_FALSE(QVImageCacheObject::initWithImageInfo(&r.info));
  r.cfa(cfa);
  r.rgb(rgb);
  auto entry = QVImageCacheObject::initWithImageInfo(&r.info);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->interpolationType(), -1);

  std::vector<uint16_t> fresh(4, 0);
  BorrowedRecord back;
  back.cfa(fresh);
  EXPECT_TRUE(entry->checkForMatchAndCopyImageData(&back.info));
  EXPECT_EQ(fresh, cfa);

  std::vector<uint16_t> wrong(5, 0);
  BorrowedRecord mismatch;
  mismatch.cfa(wrong);
  EXPECT_FALSE(entry->checkForMatchAndCopyImageData(&mismatch.info));
  EXPECT_EQ(wrong, std::vector<uint16_t>(5, 0));
  // The mismatch dropped the copy.
  EXPECT_FALSE(entry->checkForMatchAndCopyImageData(&back.info));
  EXPECT_TRUE(entry->isContentDiscarded());
}

TEST(PreviewCacheEntry, ImagesOfManySlicesComeBackWhole) {
  // Large images are copied in slices of 4 MiB on several threads, the last one short.
  std::vector<uint16_t> cfa((uint64_t{9} << 20) / 2 + 7);
  for (size_t i = 0; i < cfa.size(); ++i) cfa[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  BorrowedRecord r;
  r.cfa(cfa);
  const auto entry = QVImageCacheObject::initWithImageInfo(&r.info);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->cost(), cfa.size() * sizeof(uint16_t));
  std::vector<uint16_t> fresh(cfa.size(), 0);
  BorrowedRecord back;
  back.cfa(fresh);
  ASSERT_TRUE(entry->checkForMatchAndCopyImageData(&back.info));
  EXPECT_TRUE(fresh == cfa);
}

TEST(PreviewCacheEntry, DemosaicedCopyFollowsTheMethod) {
  std::vector<uint16_t> cfa = {1, 2}, rgb = {10, 20, 30};
  BorrowedRecord r;
  r.cfa(cfa);
  auto entry = QVImageCacheObject::initWithImageInfo(&r.info);
  ASSERT_TRUE(entry);
  r.rgb(rgb);
  r.info.demosaicType = 3;
  entry->saveInterpolatedData(&r.info);
  EXPECT_EQ(entry->interpolationType(), 3);

  // The same method again keeps the first copy, unless the copy is marked invalid.
  std::vector<uint16_t> newer = {11, 21, 31};
  r.rgb(newer);
  entry->saveInterpolatedData(&r.info);
  std::vector<uint16_t> out(3, 0);
  BorrowedRecord back;
  back.rgb(out);
  back.info.demosaicType = 3;
  EXPECT_TRUE(entry->checkForMatchAndCopyInterpolatedData(&back.info));
  EXPECT_EQ(out, rgb);
  r.info.interpolatedImageCacheIsInvalid = true;
  entry->saveInterpolatedData(&r.info);
  EXPECT_TRUE(entry->checkForMatchAndCopyInterpolatedData(&back.info));
  EXPECT_EQ(out, newer);

  // Another method drops the copy until the next save.
  back.info.demosaicType = 4;
  EXPECT_FALSE(entry->checkForMatchAndCopyInterpolatedData(&back.info));
  back.info.demosaicType = 3;
  EXPECT_FALSE(entry->checkForMatchAndCopyInterpolatedData(&back.info));
}

TEST(PreviewCacheEntry, DiscardedBytesAnswerNoAndThePurgeEvictsTheEntry) {
  std::vector<uint16_t> cfa = {1, 2}, rgb = {10, 20, 30};
  BorrowedRecord r;
  r.cfa(cfa);
  r.rgb(rgb);
  auto entry = QVImageCacheObject::initWithImageInfo(&r.info);
  entry->saveInterpolatedData(&r.info);
  ImageCache<QVImageCacheObject> cache;
  const std::shared_ptr<ProcessorDocument> doc = std::make_shared<engine_test::FakeDocument>();
  cache.setObject(entry, doc);
  cache.purge();
  EXPECT_EQ(cache.count(), 0u);
  std::vector<uint16_t> cfaOut(2, 7), rgbOut(3, 7);
  BorrowedRecord back;
  back.cfa(cfaOut);
  EXPECT_FALSE(entry->checkForMatchAndCopyImageData(&back.info));
  BorrowedRecord backRgb;
  backRgb.rgb(rgbOut);
  EXPECT_FALSE(entry->checkForMatchAndCopyInterpolatedData(&backRgb.info));
  EXPECT_EQ(cfaOut, std::vector<uint16_t>(2, 7));
  EXPECT_EQ(rgbOut, std::vector<uint16_t>(3, 7));
}

TEST(PreviewCacheEntry, AnEntryWhoseBytesWereTakenIsEvictedWhenLookedUp) {
  std::vector<uint16_t> cfa = {1, 2, 3}, rgb = {4, 5, 6};
  BorrowedRecord r;
  r.cfa(cfa);
  auto kept = QVImageCacheObject::initWithImageInfo(&r.info);
  auto taken = QVImageCacheObject::initWithImageInfo(&r.info);
  r.rgb(rgb);
  taken->saveInterpolatedData(&r.info);
  EXPECT_EQ(kept->cost(), 6u);
  EXPECT_EQ(taken->cost(), 12u);
  ImageCache<QVImageCacheObject> cache;
  const std::shared_ptr<ProcessorDocument> a = std::make_shared<engine_test::FakeDocument>();
  const std::shared_ptr<ProcessorDocument> b = std::make_shared<engine_test::FakeDocument>();
  cache.setObject(kept, a, kept->cost());
  cache.setObject(taken, b, taken->cost());
  EXPECT_EQ(cache.totalCost(), 18u);
  taken->discardContentIfPossible();  // the system took the bytes back
  EXPECT_FALSE(cache.objectForKey(b));
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.totalCost(), 6u);
  EXPECT_EQ(cache.objectForKey(a), kept);
}

}  // namespace
