// The recipe folder of the batch_recipe target and its seed writer: recipes are named but never
// saved, yet naming one makes the folder. Each process takes a private data folder of its own
// and removes it at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class FuzzDataFolder {
 public:
  FuzzDataFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "quillmark-fuzz-recipes-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~FuzzDataFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  FuzzDataFolder(const FuzzDataFolder&) = delete;
  FuzzDataFolder& operator=(const FuzzDataFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

// Static, so that the folder goes when the process exits.
inline void use_fuzz_recipe_folder() { static const FuzzDataFolder folder; }
