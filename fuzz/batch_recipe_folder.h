// The recipe folder of the batch_recipe target and its seed writer: recipes are named but never
// saved there, so one folder serves every run.
#pragma once

#include <cstdlib>
#include <filesystem>

inline void use_fuzz_recipe_folder() {
  const auto home = std::filesystem::temp_directory_path() / "quillmark-fuzz-recipes";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
}
