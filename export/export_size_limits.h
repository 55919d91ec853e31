#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/export_formats.h"

// The largest image each export format takes as our writers and their libraries write it,
// checked before an export begins so that a refusal names the format and leaves no file.

// Why an image of width x height pixels cannot be exported as `type`, as the job's status says
// it ("Image file export failed: JPEG holds at most 65,500 pixels a side; this image is 70,000
// x 40,000."), naming the format that takes it when a larger form of the same format does;
// nullopt when it fits, or when the type has no writer (the export says so).
std::optional<std::string> exportSizeRefusal(QVExportFileType type, int64_t width, int64_t height);
