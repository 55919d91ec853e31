#pragma once

#include <cstdint>
#include <span>
#include <vector>

// IPTC-IIM data sets: a tag marker 0x1C, the record and data-set numbers, a big-endian length
// (or, with its top bit set, the count of the length bytes that follow) and the data.
struct IimDataSet {
  uint8_t record = 0;
  uint8_t number = 0;
  std::vector<uint8_t> data;
  bool operator==(const IimDataSet&) const = default;
};

// The data sets of a block, in order. Raw files carry these blocks, so nothing is trusted:
// every length is checked against the bytes that are really there. Reading stops at the
// first byte that is not a tag marker (blocks are often padded with zeroes) and at a data set
// whose length is malformed or runs past the end; the data sets before it are kept.
std::vector<IimDataSet> parseIimBlock(std::span<const uint8_t> bytes);

// The block of `data_sets`; data longer than 32767 bytes takes the extended length form.
std::vector<uint8_t> serializeIimBlock(std::span<const IimDataSet> data_sets);
