#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QVSettings;

// "The settings file "<path>" could not be used: <why>."
std::string settings_file_problem_text(const std::filesystem::path& path, const std::string& why);

// The saved settings of one image where the preferences keep them now: its settings files
// (beside the image or in its settings sub-folder) or its catalog entry. While the catalog is in
// use, settings files left beside the image or in the sub-folder are its alternate.
class DocumentSettingsFiles {
 public:
  // Without a path the image has no saved settings and none can be written.
  explicit DocumentSettingsFiles(std::filesystem::path image);

  // The current file, else the former one; null when neither reads. Each file that is there
  // but cannot be used adds a line to `problems` (settings_file_problem_text).
  std::shared_ptr<QVSettings> read(std::string* problems = nullptr) const;
  bool exist() const;
  bool write(const QVSettings& settings) const;
  // A missing file counts as deleted; a folder in a file's place is never removed.
  bool remove() const;

  bool alternateExists() const;
  // The alternate beside the image only.
  std::shared_ptr<QVSettings> readAlternate() const;
  // Deletes the pair beside the image; false when the current-extension file stays.
  bool removeAlternate() const;

 private:
  std::filesystem::path image_;
  int64_t location_;
};
