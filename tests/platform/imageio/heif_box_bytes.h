#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// ISO base-media boxes as the HEIF writers of the test kit put them together, and what they take
// of a single-image file libheif's encoder wrote.
namespace test_support {

std::vector<uint8_t> concatenated(std::initializer_list<std::vector<uint8_t>> parts);

std::vector<uint8_t> iso_box(std::string_view type, const std::vector<uint8_t>& payload);
std::vector<uint8_t> iso_full_box(std::string_view type, uint8_t version,
                                  const std::vector<uint8_t>& payload);

// The first box of `type` anywhere in `bytes`, with its header; empty when there is none.
std::vector<uint8_t> find_iso_box(const std::vector<uint8_t>& bytes, std::string_view type);

std::vector<uint8_t> spatial_extent(uint32_t width, uint32_t height);

// An 'infe' entry of version 2 with an empty name.
std::vector<uint8_t> item_entry(uint16_t id, std::string_view type);

// What another file takes of an image libheif's encoder wrote alone: its decoder configuration
// is the file's only one and its coded data the only item in its media data.
struct CodedPicture {
  std::vector<uint8_t> configuration;  // the 'hvcC' or 'av1C' box
  std::vector<uint8_t> data;
  bool av1 = false;
};
CodedPicture coded_picture(const std::vector<uint8_t>& file);

}  // namespace test_support
