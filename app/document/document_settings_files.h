#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

class QVSettings;

// The saved settings of one image where the preferences keep them now: its settings files
// (beside the image or in its settings sub-folder) or its catalog entry. While the catalog is in
// use, settings files left beside the image or in the sub-folder are its alternate.
class DocumentSettingsFiles {
 public:
  // Without a path the image has no saved settings and none can be written.
  explicit DocumentSettingsFiles(std::filesystem::path image);

  // The current file, else the former one; null when neither reads.
  std::shared_ptr<QVSettings> read() const;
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
