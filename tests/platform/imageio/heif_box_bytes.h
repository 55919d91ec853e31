#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// ISO base-media boxes for the HEIF writers of the test kit, which lay out files of their own
// around the coded data and properties libheif's encoder wrote.
namespace test_support {

std::vector<uint8_t> concatenated(std::initializer_list<std::vector<uint8_t>> parts);
std::vector<uint8_t> box(std::string_view type, const std::vector<uint8_t>& payload);
std::vector<uint8_t> full_box(std::string_view type, uint8_t version,
                              const std::vector<uint8_t>& payload);
// The first box of `type` anywhere in `bytes`, with its header; empty when there is none.
std::vector<uint8_t> find_box(const std::vector<uint8_t>& bytes, std::string_view type);
// An 'ispe' property and a version-2 'infe' entry with an empty name.
std::vector<uint8_t> spatial_extent(uint32_t width, uint32_t height);
std::vector<uint8_t> item_entry(uint16_t id, std::string_view type);

}  // namespace test_support
