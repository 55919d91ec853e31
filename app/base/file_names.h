#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The rules for names that the file operations on images and the settings catalog share.
namespace file_names {

// Whether anything holds `path`, a dangling link included: such a name is not free.
bool something_at(const std::filesystem::path& path);

// Whether `path` is a folder, or a link to one: no file operation ever replaces a folder.
bool is_folder(const std::filesystem::path& path);

// "A folder named “S30.jpg” already exists in “target”.": how an alert names a folder that
// holds a name a file was to take.
std::string folder_exists_sentence(const std::filesystem::path& path);

// The name of the folder that holds `path`, as alerts show it.
std::string containing_folder_name(const std::filesystem::path& path);

// One file name: nothing that reaches out of its folder.
bool is_plain_file_name(std::string_view name);

// The `n`th numbered variant of a file name: "name (n).ext"; a name without an extension (or
// with a leading dot only) gets the number at its end.
std::string numbered_file_name(const std::string& name, int n);

}  // namespace file_names
