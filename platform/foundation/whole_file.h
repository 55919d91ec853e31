#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace foundation {

// The bytes of a regular file; nullopt when it cannot be read or holds more than max_bytes.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                    uint64_t max_bytes);

// Replaces the file at `path` with `bytes`: they go to a new file in the same folder, which
// is flushed to disk and then renamed over the target, so a crash or a failed write never
// leaves a half-written file. A replaced file keeps its permissions. On failure the new file
// is removed, the old one is untouched, and the result is false.
bool write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace foundation
