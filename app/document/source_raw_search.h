#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/standard_image_source.h"

class PromptPort;
class QVDocumentController;
struct ImageReadOptions;

// The raw file a standard image was developed from: a raw whose name (without extension) equals,
// ignoring case, the image's stem or a piece of it cut at " (", "--", "__", "-" or "_", looked
// for in the image's folder, its parent and on through ancestors whose names hold the stem.
// Names are compared literally: "*", "?" and "[" in a name are plain characters. The raw
// extensions are upper case. Null when none is found or the one found is not readable.
std::optional<std::filesystem::path> findSourceRAW(const std::filesystem::path& standardImage,
                                                   const std::vector<std::string>& rawTypes);

// The pieces of a stem tried in a folder after the whole stem, in order.
std::vector<std::string> sourceRawNamePieces(const std::string& stem);

// "Open RAW Source" for the standard image at `image`: when its raw is found, asks whether to
// close the image first ("Close" runs `closeImage`) and then opens the raw either way; without
// one, an alert says so.
void openRawSource(const std::filesystem::path& image, PromptPort& prompt,
                   const std::function<void()>& closeImage,
                   const std::function<void(const std::filesystem::path&)>& openRaw);

// Opens the raw as the current image, reading it unless it is open already, and records in its
// document the standard image it stands for. False when the raw does not open.
bool openRawAtPath(QVDocumentController& documents, const std::filesystem::path& raw,
                   const StandardImageSource& standardImage, const ImageReadOptions& options);
