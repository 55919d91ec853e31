/*
 * Words the alerts for images whose wanted name is taken: a question to ask before the work, and a
 * notice of the names used instead after it. What holds a name is looked up while the notice is
 * built, not when the clash happened.
 */
#include "app/fileops/name_clash.h"

#include <cstddef>

#include "app/base/file_names.h"

namespace name_clash {

namespace {

namespace fs = std::filesystem;

// A run of hundreds of images would give an alert taller than the screen.
constexpr size_t kMaxImagesListed = 10;

std::string quoted(const fs::path& path) { return "“" + path.filename().string() + "”"; }

// What holds the name `asked`.
std::string holder(const fs::path& asked) {
  if (file_names::is_folder(asked)) return file_names::folder_exists_sentence(asked);
  const std::string folder = "“" + file_names::containing_folder_name(asked) + "”";
  if (file_names::something_at(asked))
    return "A file named " + quoted(asked) + " already exists in " + folder + ".";
  // The last resort: with neither a folder nor a file at the path, settings files are taken to be
  // what kept the name from being used.
  return "Settings files of an image named " + quoted(asked) + " already exist in " + folder + ".";
}

}  // namespace

PromptAlert folderQuestion(const fs::path& target, const fs::path& freeName,
                           std::string_view verb) {
  // The buttons stand in the order of FolderAnswer, since the caller compares the answer with
  // those values.
  return {PromptAlert::Style::Warning,
          file_names::folder_exists_sentence(target),
          "A folder is never replaced. Do you want to " + std::string(verb) +
              " the image there as " + quoted(freeName) + " instead, with its settings files?",
          {"Use New Name", "Skip Image", "Stop"},
          kSkipImage};
}

PromptAlert renamedNotice(std::string_view verbed, const std::vector<RenamedImage>& images) {
  if (images.size() == 1) {
    const RenamedImage& only = images.front();
    return {PromptAlert::Style::Informational,
            "“" + only.image + "” was " + std::string(verbed) + " as " + quoted(only.written) + ".",
            holder(only.asked),
            {"OK"}};
  }
  std::string message;
  for (size_t i = 0; i < images.size() && i < kMaxImagesListed; ++i) {
    if (i > 0) message += "\n";
    message += "“" + images[i].image + "” as " + quoted(images[i].written) + ": " +
               holder(images[i].asked);
  }
  // The title still counts all images: with 12, ten are listed, followed by "and 2 more".
  if (images.size() > kMaxImagesListed)
    message += "\nand " + std::to_string(images.size() - kMaxImagesListed) + " more";
  return {
      PromptAlert::Style::Informational,
      std::to_string(images.size()) + " images were " + std::string(verbed) + " under other names.",
      message,
      {"OK"}};
}

}  // namespace name_clash
