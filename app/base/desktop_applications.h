#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/base/desktop_entry.h"

// The desktop's applications for a kind of file, as the freedesktop MIME associations give
// them: the .desktop files under $XDG_DATA_HOME/applications and each of $XDG_DATA_DIRS's
// applications folders (an earlier folder's entry hides a later one of the same id), with the
// defaults, added and removed associations of the mimeapps.list files.
namespace desktop_applications {
// The folders searched for .desktop files, most important first.
std::vector<std::filesystem::path> applicationFolders();
// The applications that open `mimeType`: the defaults first, then the added associations, then
// the others by name. Hidden entries and entries without a usable Exec line are left out.
std::vector<DesktopEntry> forMimeType(const std::string& mimeType);
}  // namespace desktop_applications
