#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace export_test {

// What exiftool, an independent reader, finds in a file: "Group:Tag" (family 1 groups such as
// IFD0, ExifIFD, GPS, IPTC, XMP-dc) to the value as printed with -n (numbers unconverted).
// None when exiftool is not installed.
std::optional<std::map<std::string, std::string>> exiftool_tags(const std::filesystem::path& path);

}  // namespace export_test

// Skips the test when exiftool is missing; `tags_var` names the map of `path`'s tags.
#define OR_EXIFTOOL_TAGS(tags_var, path)                                                      \
  const std::optional<std::map<std::string, std::string>> tags_var##_read =                   \
      export_test::exiftool_tags(path);                                                       \
  if (!tags_var##_read) GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)"; \
  const std::map<std::string, std::string>& tags_var = *tags_var##_read
