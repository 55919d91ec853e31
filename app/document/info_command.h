#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/document/image_document.h"

// The info panel's fields of one document, in the panel's order, "--" for those it lacks.
std::vector<std::pair<std::string, std::string>> infoPanelFields(const QVImageDocument& document,
                                                                 const std::filesystem::path& file);

// `--info FILE ...`: each file's fields as "name: value" lines, a blank line between files;
// a file that does not open, or whose raw data is cut short, gets one line on `err` naming it
// and the reason. 0 when every file opened whole, else 1.
int runInfoCommand(const std::vector<std::string>& files, const ImageReadOptions& options,
                   std::FILE* out, std::FILE* err);
