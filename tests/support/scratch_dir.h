#pragma once

#include <filesystem>
#include <vector>

namespace test_support {

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Every name under `folder`, folders and links included, relative to it and in order.
std::vector<std::filesystem::path> names_under(const std::filesystem::path& folder);

}  // namespace test_support
