#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Moves a file, folder or link into the user's trash (user_data_folder() / "Trash"), with
// its record in Trash/info, under a name made unique with ".2", ".3" ... before the
// extension. Returns where it went, or nullopt when it could not be moved (missing, or on
// another file system than the trash); then nothing has changed.
std::optional<std::filesystem::path> move_to_trash(const std::filesystem::path& item);

// A path as the trash records it: every byte but letters, digits, "-_.~" and "/" as %XX.
std::string percent_encode_path(std::string_view path);

}  // namespace foundation
