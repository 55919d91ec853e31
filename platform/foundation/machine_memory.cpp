/*
 * Finds how much memory the process may use, as the least of physical memory, control-group limits
 * and the address space left, together with the bound that set it. memory_ceiling() measures
 * afresh at each call unless a ScopedMemoryCeiling has set g_override. That override is shared by
 * all threads and guarded by its mutex.
 */
#include "platform/foundation/machine_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {
namespace {

std::mutex g_override_mutex;
std::optional<MemoryCeiling> g_override;  // under g_override_mutex

uint64_t page_bytes() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The whole of `text` as a decimal number; none for "max" or anything else.
std::optional<uint64_t> decimal(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "512k" is caught by end falling
  // short. A number too large for 64 bits is reported as an error and also gives none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void keep_least(std::optional<uint64_t>& least, std::optional<uint64_t> limit) {
  if (limit && (!least || *limit < *least)) least = limit;
}

std::optional<uint64_t> read_limit_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return std::nullopt;
  return decimal(text);
}

// The least of the limits `file` holds in the group at `group` below `top` and in each group
// above it, up to `top` itself.
std::optional<uint64_t> least_limit_upwards(const std::filesystem::path& top,
                                            const std::filesystem::path& group, const char* file) {
  // A group is bound by its ancestors' limits too: "/a/b" gives top, top/a and top/a/b.
  // relative_path() drops the leading slash, since joining an absolute path would replace top, and
  // skipping ".." keeps the walk below it.
  std::vector<std::filesystem::path> folders{top};
  for (const auto& part : group.relative_path()) {
    if (part.empty() || part == "." || part == "..") continue;
    folders.push_back(folders.back() / part);
  }
  std::optional<uint64_t> least;
  for (const auto& folder : folders) keep_least(least, read_limit_file(folder / file));
  return least;
}

bool names_memory_controller(std::string_view controllers) {
  while (!controllers.empty()) {
    const size_t comma = controllers.find(',');
    // Compares whole names, so "cpu,memory" matches but a longer name containing "memory" does
    // not. Without a comma, substr takes all that is left.
    if (controllers.substr(0, comma) == "memory") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

// The address space the process's limit leaves it; none without a limit.
std::optional<uint64_t> address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const auto allowed = static_cast<uint64_t>(limit.rlim_cur);
  // The first field of statm: the pages of address space the process holds.
  std::ifstream statm("/proc/self/statm");
  uint64_t held_pages = 0;
  if (!(statm >> held_pages)) return allowed;
  const uint64_t page = page_bytes();
  // Dividing avoids an overflow in the product below. With 1,000,000 bytes allowed and 4096-byte
  // pages, 244 held pages leave 576 bytes and 245 leave 0.
  if (page == 0 || held_pages > allowed / page) return 0;
  return allowed - held_pages * page;
}

MemoryCeiling read_memory_ceiling() {
  MemoryCeiling ceiling{physical_memory(), MemoryBound::kPhysical};
  const auto tighter = [&ceiling](std::optional<uint64_t> bytes, MemoryBound bound) {
    // A physical size of 0 means unknown, so any known limit replaces it. On a tie the bound tried
    // earlier stays.
    if (bytes && (ceiling.bytes == 0 || *bytes < ceiling.bytes)) ceiling = {*bytes, bound};
  };
  tighter(control_group_memory_limit(), MemoryBound::kControlGroup);
  tighter(address_space_left(), MemoryBound::kAddressSpace);
  return ceiling;
}

}  // namespace

uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const uint64_t page = page_bytes();
  if (pages <= 0 || page == 0) return 0;
  const auto count = static_cast<uint64_t>(pages);
  if (count > UINT64_MAX / page) return 0;
  return count * page;
}

std::optional<uint64_t> control_group_memory_limit(const std::filesystem::path& root) {
  std::ifstream groups(root / "proc/self/cgroup");
  const std::filesystem::path mounts = root / "sys/fs/cgroup";
  std::optional<uint64_t> least;
  // Lines of "hierarchy:controllers:path"; the unified hierarchy is "0::path".
  for (std::string line; std::getline(groups, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    // Only the first two colons divide the line, so a group path may contain colons itself. In
    // "5:cpu,memory:/a" they are at 1 and 12.
    const std::filesystem::path group = line.substr(second + 1);
    // Both kinds of hierarchy can be listed at once; each has its own folder and file name, and
    // the least limit of all lines wins.
    if (line.compare(0, first, "0") == 0 && controllers.empty())
      keep_least(least, least_limit_upwards(mounts, group, "memory.max"));
    else if (names_memory_controller(controllers))
      keep_least(least, least_limit_upwards(mounts / "memory", group, "memory.limit_in_bytes"));
  }
  return least;
}

MemoryCeiling memory_ceiling() {
  {
    // The lock covers only the look at the override and is released before the slower reading of
    // system files.
    std::lock_guard lock(g_override_mutex);
    if (g_override) return *g_override;
  }
  return read_memory_ceiling();
}

ScopedMemoryCeiling::ScopedMemoryCeiling(MemoryCeiling ceiling) {
  std::lock_guard lock(g_override_mutex);
  // Keeping the earlier override lets scopes nest. They must end in reverse order, or a destructor
  // would bring back an override whose scope is over.
  previous_ = g_override;
  g_override = ceiling;
}

ScopedMemoryCeiling::~ScopedMemoryCeiling() {
  std::lock_guard lock(g_override_mutex);
  g_override = previous_;
}

}  // namespace foundation
