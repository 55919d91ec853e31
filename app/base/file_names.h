#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The rules for names that the file operations on images and the settings catalog share.
namespace file_names {

// Whether anything holds `path`, a dangling link included: such a name is not free.
bool something_at(const std::filesystem::path& path);

// One file name: nothing that reaches out of its folder.
bool is_plain_file_name(std::string_view name);

// The `n`th numbered variant of a file name: "name (n).ext"; a name without an extension (or
// with a leading dot only) gets the number at its end.
std::string numbered_file_name(const std::string& name, int n);

}  // namespace file_names
