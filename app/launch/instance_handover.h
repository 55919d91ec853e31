#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A second launch hands its files to the application already running for the same user and
// preferences folder, which opens them; the message it sends is a header line and the
// absolute paths, each ended by a NUL byte.

// A message larger than this is no hand-over.
inline constexpr size_t kMaxHandoverBytes = size_t{1} << 20;
// Nor is one that names more files than a folder walk would open.
inline constexpr size_t kMaxHandoverPaths = 100000;

// Where the running application listens: a socket path in the user's runtime folder when
// there is one, else a name private to the user. Preferences folders of their own (as tests
// use) have servers of their own.
std::string handoverServerName(const std::filesystem::path& preferencesFolder, uid_t user,
                               const char* runtimeFolder);

// Relative paths are made absolute against `workingFolder`, the sender's.
std::string encodeHandover(const std::vector<std::string>& paths,
                           const std::filesystem::path& workingFolder);
// The paths of a whole message; nullopt for anything else.
std::optional<std::vector<std::string>> decodeHandover(std::string_view message);
