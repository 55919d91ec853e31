/*
 * Gives both sides of a hand-over the same server name and message format. The name joins the user
 * id with a hash of the preferences folder, so that two processes with the same inputs meet.
 * Encoding makes each path absolute, and decoding refuses the whole message when one part of it is
 * malformed.
 */
#include "app/launch/instance_handover.h"

#include <cstdint>
#include <system_error>

namespace {

constexpr std::string_view kHeader = "quillmark-open 1\n";
constexpr char kPathEnd = '\0';

// FNV-1a: the same name in every process, whatever the build.
uint64_t stable_hash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  // The unsigned cast keeps bytes above 127 from being sign-extended, which would change the hash
  // where char is signed.
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string handoverServerName(const std::filesystem::path& preferencesFolder, uid_t user,
                               const char* runtimeFolder) {
  const std::string name = "quillmark-" + std::to_string(user) + "-" +
                           std::to_string(stable_hash(preferencesFolder.string()));
  std::error_code ec;
  if (runtimeFolder && *runtimeFolder && std::filesystem::is_directory(runtimeFolder, ec))
    return (std::filesystem::path(runtimeFolder) / name).string();
  return name;
}

std::string encodeHandover(const std::vector<std::string>& paths,
                           const std::filesystem::path& workingFolder) {
  std::string message(kHeader);
  for (const std::string& path : paths) {
    const std::filesystem::path given(path);
    // Normalised as text, without touching the disk: "../a.raw" sent from /home/u/pics becomes
    // /home/u/a.raw.
    message += (given.is_absolute() ? given : workingFolder / given).lexically_normal().string();
    message += kPathEnd;
  }
  return message;
}

std::optional<std::vector<std::string>> decodeHandover(std::string_view message) {
  if (message.size() > kMaxHandoverBytes || !message.starts_with(kHeader)) return std::nullopt;
  message.remove_prefix(kHeader.size());
  std::vector<std::string> paths;
  while (!message.empty()) {
    const size_t end = message.find(kPathEnd);
    // A last path without its NUL means a cut-off message. The count is tested before adding, so
    // exactly kMaxHandoverPaths paths still pass.
    if (end == std::string_view::npos || paths.size() == kMaxHandoverPaths) return std::nullopt;
    const std::string_view path = message.substr(0, end);
    if (!path.starts_with('/')) return std::nullopt;
    paths.emplace_back(path);
    message.remove_prefix(end + 1);
  }
  return paths;
}
