#pragma once

#include <filesystem>
#include <string>

namespace app_test {

// Writes the profiles the program ships into `icc_folder`: the application's own and the raw
// input profiles ("Generic RAW" and its kin) made from the camera table's typical camera.
// Returns what went wrong, or an empty text.
std::string write_program_profiles(const std::filesystem::path& icc_folder);

}  // namespace app_test
