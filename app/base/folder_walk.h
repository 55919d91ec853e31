#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The files of a folder, one at a time, in the strip's name order (ignoring case, then exact),
// so that a folder gives them alike whatever order its file system lists them in. Only regular
// files (or links to them) are handed out. A folder inside, or a link to one, is walked with
// `subfolders`, its files right after its place among the names, else passed over. Each folder
// is walked once, however many links lead to it, so a link back up the tree ends the walk there.
// Packages ("rtfd") are neither handed out nor entered.
class FolderWalk {
 public:
  FolderWalk(const std::filesystem::path& folder, bool subfolders);

  // The next file; none once the walk is done.
  std::optional<std::filesystem::path> next();

 private:
  // Lists the folder unless it was walked already.
  void enter(const std::filesystem::path& folder);

  struct Listing {
    std::vector<std::filesystem::path> entries;
    size_t next = 0;
  };
  bool subfolders_;
  std::vector<Listing> open_;  // the folders being walked, the deepest last
  std::set<std::pair<dev_t, ino_t>> entered_;
};
