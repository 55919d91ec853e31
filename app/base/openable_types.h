#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/load_failure.h"

// The raw extensions the application opens, upper case.
const std::vector<std::string>& supportedRawTypes();
// True when the extension of `path`, in any case, is one of them.
bool isRawFileName(const std::filesystem::path& path);
// The kind of name `path` has, as a failure to open it is told (openFailureReason).
OpenedName openedName(const std::filesystem::path& path);
// Every type the open panel, the batch and the folder scans accept: extensions as listed
// (some in lower case only) and the quoted HFS codes of standard formats.
const std::vector<std::string>& supportedFileTypes();
// True when the upper-case extension of `path` is an openable type.
bool isOpenableFile(const std::filesystem::path& path);

// True for raw formats the application knows but does not open (Apple QuickTake, .QTK): a
// folder's walk reports them rather than passing them by.
bool isUnopenedRawFile(const std::filesystem::path& path);

// What is said of a folder that holds no file of a type that opens.
inline constexpr const char* kNoImageFilesInFolder = "no image files in this folder";
// The title of the alerts that name what did not open.
inline constexpr const char* kFileOpenErrorTitle = "File Open Error";

// The extension of `path` without its dot, in lower case.
std::string lowerExtension(const std::filesystem::path& path);
// True for the names of standard (non-raw) images, which raw-only requests do not report.
bool isStandardImageName(const std::string& name);
