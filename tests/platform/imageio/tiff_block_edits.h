#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Edits of a TIFF's strip or tile tables (classic or BigTIFF, either byte order), for files
// whose data lie where no data can be.
namespace test_support {

// Where the header places the first directory.
uint64_t tiff_first_directory(const std::vector<uint8_t>& tiff);

// The first value of the entry for `tag` in the directory at `directory` (for the tags that
// point at directories, where that directory is); nullopt without one.
std::optional<uint64_t> tiff_entry_value(const std::vector<uint8_t>& tiff, uint64_t directory,
                                         uint16_t tag);

// Sets value `index` (the first by default) of the first directory's entry for `tag`; false
// without one.
bool set_tiff_entry_value(std::vector<uint8_t>& tiff, uint16_t tag, uint64_t value,
                          uint32_t index = 0);

// Removes the first directory's entry for `tag`; false without one.
bool remove_tiff_entry(std::vector<uint8_t>& tiff, uint16_t tag);

// Where strip or tile `index` of the first directory starts and the bytes it holds; nullopt when
// the directory lists no such block.
struct TiffBlockPlace {
  uint64_t offset = 0, byte_count = 0;
};
std::optional<TiffBlockPlace> tiff_block_place(const std::vector<uint8_t>& tiff, uint32_t index);

// Points strip or tile `index` of the first directory at `offset`, and makes it `byte_count`
// bytes long when given; false when the directory lists no such block.
bool place_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t offset,
                      std::optional<uint64_t> byte_count = std::nullopt);

// Sets `count` bytes of strip or tile `index`, from `at` bytes into it, to `value`; false when
// the block has no such bytes.
bool fill_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t at, uint64_t count,
                     uint8_t value);

// The bytes of the first directory's entry for `tag`, a byte or undefined one; nullopt without
// one or when they lie past the file's end.
std::optional<std::vector<uint8_t>> tiff_entry_bytes(const std::vector<uint8_t>& tiff,
                                                     uint16_t tag);

// Makes `value`, more bytes than fit in the entry, the first directory's entry for `tag` (a
// byte or undefined one), stored at the file's end; false without such an entry.
bool replace_tiff_entry_bytes(std::vector<uint8_t>& tiff, uint16_t tag,
                              const std::vector<uint8_t>& value);

// Leaves the first directory's entry for `tag` (a byte or undefined one, stored outside the
// entry) holding only its first `keep` of every `of` bytes; false without such an entry.
bool cut_tiff_entry_bytes(std::vector<uint8_t>& tiff, uint16_t tag, uint64_t keep, uint64_t of);

// The bytes strip or tile `index` holds; nullopt when the directory lists no such block or it
// lies past the file's end.
std::optional<std::vector<uint8_t>> tiff_block_bytes(const std::vector<uint8_t>& tiff,
                                                     uint32_t index);

// Makes `block`, stored at the file's end, strip or tile `index` of the first directory; false
// when the directory lists no such block.
bool replace_tiff_block(std::vector<uint8_t>& tiff, uint32_t index,
                        const std::vector<uint8_t>& block);

// Leaves strip or tile `index` holding only its first `keep` of every `of` bytes, as its byte
// count says; false when the directory lists no such block.
bool cut_tiff_block(std::vector<uint8_t>& tiff, uint32_t index, uint64_t keep, uint64_t of);

}  // namespace test_support
