#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

// Watches folders and their sub-folders (inotify) and calls `changed` on its own thread once
// things have been quiet for `latency` after a change, so a burst of changes is one call.
// Folders that do not exist are not watched; with none, no thread runs.
class FolderWatcher {
 public:
  FolderWatcher(const std::vector<std::filesystem::path>& folders,
                std::chrono::milliseconds latency, std::function<void()> changed);
  ~FolderWatcher();  // stops the thread; `changed` is not called afterwards
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool watching() const { return thread_.joinable(); }

 private:
  void run();
  void addTree(const std::filesystem::path& folder);
  void readEvents(bool& changed);

  std::chrono::milliseconds latency_;
  std::function<void()> changed_;
  int inotify_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread
  std::map<int, std::filesystem::path> watches_;
  std::thread thread_;
};

// At most this many folders are watched; profile folders hold a handful.
inline constexpr size_t kFolderWatcherMaxWatches = 256;
