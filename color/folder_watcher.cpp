/*
 * Collects inotify events for a set of folder trees and turns bursts of them into single calls.
 * The constructor adds the watches and then starts the thread; from there on the thread alone
 * touches the watch map, through readEvents and addTree, so the map needs no lock. The loop in run
 * sleeps on two descriptors, the inotify queue and an eventfd that the destructor writes to.
 */
#include "color/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                    IN_MOVE_SELF;

// A stream of changes never waits longer than this many latencies.
constexpr int kLongestDelayInLatencies = 4;

}  // namespace

FolderWatcher::FolderWatcher(const std::vector<fs::path>& folders,
                             std::chrono::milliseconds latency, std::function<void()> changed)
    : latency_(latency), changed_(std::move(changed)) {
  std::vector<fs::path> existing;
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (fs::exists(folder, error)) existing.push_back(folder);
  }
  if (existing.empty()) return;
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) return;
  for (const fs::path& folder : existing) addTree(folder);
  if (!watches_.empty()) thread_ = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    // Waits for a callback that is still running, so the watcher must not be destroyed from inside
    // `changed`. The descriptors are closed afterwards because the thread polls them.
    thread_.join();
  }
  if (inotify_ >= 0) close(inotify_);
  if (wake_ >= 0) close(wake_);
}

void FolderWatcher::addTree(const fs::path& folder) {
  const auto add = [this](const fs::path& path) {
    if (watches_.size() >= kFolderWatcherMaxWatches) return;
    const int wd = inotify_add_watch(inotify_, path.c_str(), kWatchedEvents | IN_ONLYDIR);
    // inotify returns the same descriptor for a folder already watched, so adding it again
    // replaces the path and makes no second entry.
    if (wd >= 0) watches_[wd] = path;
  };
  // Watched before its contents are listed, so a sub-folder made during the listing still raises
  // an event.
  add(folder);
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (it->is_directory(type_error) && !it->is_symlink(type_error)) add(it->path());
  }
}

void FolderWatcher::readEvents(bool& changed) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = read(inotify_, buffer, sizeof buffer);
    if (length <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length; `len` counts the name with its padding.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      changed = true;
      if (event->mask & IN_IGNORED) watches_.erase(event->wd);
      const bool new_folder = (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO));
      const auto parent = watches_.find(event->wd);
      if (new_folder && event->len > 0 && parent != watches_.end()) {
        addTree(parent->second / event->name);
      }
    }
  }
}

void FolderWatcher::run() {
  using Clock = std::chrono::steady_clock;
  bool pending = false;
  Clock::time_point due, latest;
  for (;;) {
    int timeout = -1;
    if (pending) {
      // Rounded up: 0.4 ms left waits 1 ms, where rounding down would poll with 0 and spin until
      // due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    // Stopping is checked first, so a change still pending is dropped without a call.
    if (fds[0].revents & POLLIN) return;
    if (fds[1].revents & POLLIN) {
      bool changed = false;
      readEvents(changed);
      if (changed) {
        const auto now = Clock::now();
        // With a latency of 100 ms and changes every 50 ms, `due` keeps moving but stops 400 ms
        // after the first change.
        if (!pending) latest = now + kLongestDelayInLatencies * latency_;
        pending = true;
        due = std::min(now + latency_, latest);
      }
    }
    if (pending && Clock::now() >= due) {
      pending = false;
      changed_();
    }
  }
}
