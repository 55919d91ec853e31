#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/image_document.h"

// The info panel's fields of one document, in the panel's order, "--" for those it lacks.
std::vector<std::pair<std::string, std::string>> infoPanelFields(const QVImageDocument& document,
                                                                 const std::filesystem::path& file);

// `--info FILE ...`: each file's fields as "name: value" lines, a blank line between files;
// files that do not open are named in one File Open Error text on `err`. 0 when every file
// opened, else 1.
int runInfoCommand(const std::vector<std::string>& files, const ImageReadOptions& options,
                   std::FILE* out, std::FILE* err);
