#include "rawdecoder/record/record_heap.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(RecordHeap, ZeroedArrayIsZeroAndRefusesSizesThatOverflow) {
  HeapArray<uint32_t> block = heap_array_zeroed<uint32_t>(16);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0u);
  // The byte size of this count wraps in 64 bits; it must not become a small allocation.
  EXPECT_EQ(heap_array_zeroed<uint64_t>(std::numeric_limits<uint64_t>::max() / 4), nullptr);
  // A count of 0 still allocates, so null means failure only.
  EXPECT_NE(heap_array_zeroed<uint8_t>(0), nullptr);
}

TEST(RecordHeap, PaddedCopyZeroFillsUpToTheMinimumAndKeepsLongerInput) {
  struct Case {
    std::vector<int32_t> values;
    uint64_t min_count;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{7, 8}, 5, {7, 8, 0, 0, 0}},
      {{1, 2, 3, 4}, 3, {1, 2, 3, 4}},
      {{}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    int32_t* slot = nullptr;
    ASSERT_TRUE(replace_padded_copy(slot, std::span<const int32_t>(c.values), c.min_count));
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(slot[i], c.expected[i]) << i;
    release_block(slot);
    EXPECT_EQ(slot, nullptr);
  }
}

TEST(RecordHeap, ReplacingReleasesTheEarlierBlock) {
  // Under LeakSanitizer the first text would be reported if replacing dropped it.
  char* text = nullptr;
  ASSERT_TRUE(replace_text(text, "first"));
  ASSERT_TRUE(replace_text(text, "second"));
  EXPECT_STREQ(text, "second");
  release_block(text);
  release_block(text);  // a released slot is null, so a second release does nothing
  EXPECT_EQ(text, nullptr);
}

TEST(RecordHeap, CopyTextTruncatesAndTerminatesWithinTheBuffer) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {"exactly nineteen ch", "exactly nineteen ch"},
      {"2024:01:02 03:04:05 and more", "2024:01:02 03:04:05"},
  };
  for (const Case& c : cases) {
    struct {
      char buffer[20];
      char guard;
    } guarded;
    std::memset(&guarded, '#', sizeof(guarded));
    copy_text(guarded.buffer, c.input);
    EXPECT_EQ(std::string(guarded.buffer), c.expected);
    EXPECT_EQ(guarded.guard, '#') << "wrote past the buffer";
  }
}

}  // namespace
