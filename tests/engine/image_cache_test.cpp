/*
 * Checks which entries ImageCache drops under its count and cost limits, how long it holds on to
 * its keys, and how large the preview cache may grow. The keys are fake documents, and the values
 * are numbered so that a lookup shows which insertion it found. A lookup counts as a use, so the
 * checks themselves shape what the next eviction removes.
 */
#include "engine/image_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::FakeDocument;

std::shared_ptr<ProcessorDocument> document() { return std::make_shared<FakeDocument>(); }

TEST(ImageCache, TheLeastRecentlyUsedEntryGoesFirst) {
  ImageCache<int> cache;
  cache.setCountLimit(2);
  const auto a = document(), b = document(), c = document();
  cache.setObject(std::make_shared<int>(1), a);
  cache.setObject(std::make_shared<int>(2), b);
  ASSERT_TRUE(cache.objectForKey(a));  // a is now the most recent
  cache.setObject(std::make_shared<int>(3), c);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_FALSE(cache.objectForKey(b));
  EXPECT_EQ(*cache.objectForKey(a), 1);
  EXPECT_EQ(*cache.objectForKey(c), 3);

  cache.setObject(std::make_shared<int>(4), c);  // replacing keeps the count
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_EQ(*cache.objectForKey(c), 4);
  // The last lookup was of c, so a is the older entry and goes at once, without waiting for an
  // insertion.
  cache.setCountLimit(1);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.objectForKey(c));
}

TEST(ImageCache, BeyondTheCostLimitTheLeastRecentlyUsedEntriesGo) {
  ImageCache<int> cache;
  cache.setTotalCostLimit(100);
  const auto a = document(), b = document(), c = document();
  cache.setObject(std::make_shared<int>(1), a, 40);
  cache.setObject(std::make_shared<int>(2), b, 40);
  ASSERT_TRUE(cache.objectForKey(a));
  // Would bring the total to 120, over the limit of 100; dropping b, the least recently used,
  // leaves 80.
  cache.setObject(std::make_shared<int>(3), c, 40);
  EXPECT_FALSE(cache.objectForKey(b));
  EXPECT_EQ(cache.totalCost(), 80u);

  // A replaced entry counts at its new cost; one alone above the limit is not kept.
  cache.setObject(std::make_shared<int>(4), c, 60);
  // 40 for a and 60 for c: a total equal to the limit is still allowed.
  EXPECT_EQ(cache.totalCost(), 100u);
  EXPECT_TRUE(cache.objectForKey(a));
  // The cost of 101 exceeds the limit by itself, and the entries for a and c go as well.
  cache.setObject(std::make_shared<int>(5), b, 101);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.totalCost(), 0u);

  cache.setObject(std::make_shared<int>(6), a, 70);
  cache.setObject(std::make_shared<int>(7), b, 30);
  // The two entries cost 100 together. The older one, at 70, is dropped and the one at 30 fits.
  cache.setTotalCostLimit(50);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_TRUE(cache.objectForKey(b));
  cache.removeObjectForKey(b);
  EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(ImageCache, ThePreviewCacheMayKeepAQuarterOfTheMemory) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 for a value it cannot tell, which the cast below would turn into a huge
  // number.
  ASSERT_GT(pages, 0);
  EXPECT_EQ(previewCacheCostLimit(),
            static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4);
}

TEST(ImageCache, WithoutALimitEverythingStays) {
  ImageCache<int> cache;
  std::vector<std::shared_ptr<ProcessorDocument>> documents;
  for (int i = 0; i < 50; ++i) {
    // Keeps the keys alive, as the cache does not do so itself.
    documents.push_back(document());
    cache.setObject(std::make_shared<int>(i), documents.back());
  }
  EXPECT_EQ(cache.count(), 50u);
  cache.removeObjectForKey(documents[7]);
  EXPECT_EQ(cache.count(), 49u);
  EXPECT_FALSE(cache.objectForKey(documents[7]));
  cache.removeAllObjects();
  EXPECT_EQ(cache.count(), 0u);
}

TEST(ImageCache, AKeyNeitherKeepsItsDocumentNorMatchesALaterOne) {
  ImageCache<int> cache;
  std::weak_ptr<ProcessorDocument> watched;
  {
    auto gone = document();
    watched = gone;
    cache.setObject(std::make_shared<int>(1), gone);
  }
  EXPECT_TRUE(watched.expired());
  // A new document may be allocated at the address of the one that is gone, so a key compared by
  // address alone could match it.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(cache.objectForKey(document()));
  EXPECT_EQ(cache.count(), 1u);
}

}  // namespace
