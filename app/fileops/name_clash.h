#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/prompt_port.h"

// What the file commands say when the name an image is to take is held by something else.
namespace name_clash {

// The answers of the folder question.
enum FolderAnswer { kUseFreeName = 0, kSkipImage = 1, kStopCommand = 2 };

// Asked when a folder (or a link to one) holds the name of an image to be copied or moved
// (`verb`: "copy", "move") to `target`: a folder is never replaced, the image may go under
// `freeName` instead. Return skips the image.
PromptAlert folderQuestion(const std::filesystem::path& target,
                           const std::filesystem::path& freeName, std::string_view verb);

// An image written under another name than the one it was to take.
struct RenamedImage {
  std::string image;              // its file name before
  std::filesystem::path asked;    // where it was to go
  std::filesystem::path written;  // where it went
};

// Names each image written under another name (`verbed`: "copied", "moved", "renamed") and
// what held the name it was to take, so that no image lands under a name the user was not
// told of.
PromptAlert renamedNotice(std::string_view verbed, const std::vector<RenamedImage>& images);

}  // namespace name_clash
