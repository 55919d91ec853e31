/*
 * Runs the file commands on the selected images in two stages: first the questions, then the work.
 * Each command builds its texts and passes a function for one document to run(), which drives the
 * progress window, shows an alert for a failure and collects the documents that succeeded. Copying
 * and moving share transferToFolder, which settles the destination of each image before any file
 * is touched. Cancelling a question returns an empty list, while stopping during the work returns
 * what was done until then. Renaming, copying and moving end with a notice when an image got
 * another name than the one planned.
 */
#include "app/fileops/selected_image_files.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string_view>
#include <system_error>

#include "app/base/file_names.h"
#include "app/base/rename_pattern.h"
#include "app/document/document_file_operations.h"
#include "app/document/image_document.h"
#include "app/fileops/copy_progress.h"
#include "app/fileops/name_clash.h"

namespace {

namespace fs = std::filesystem;

// These are button positions in the alert of offerToSave; its third button, "Cancel", is covered
// by treating any other answer as a cancel.
enum SaveAnswer { kSave = 0, kDontSave = 1 };
constexpr int kConfirm = 0;  // "OK" and "Delete", the default buttons
constexpr double kWholePercent = 100.0;

// Fills the placeholders ("%@", "%lu", "%d") of a text, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
  static constexpr std::string_view kCodes[] = {"%@", "%lu", "%d"};
  std::string out;
  auto value = values.begin();
  size_t at = 0;
  // Values are used up in order, whichever code stands in the text. Inserted text is not scanned
  // again, so a file name that contains "%@" comes out unchanged. Once the values run out, further
  // codes are copied as they are.
  while (at < pattern.size()) {
    bool filled = false;
    for (const std::string_view code : kCodes) {
      if (value != values.end() && pattern.substr(at).starts_with(code)) {
        out += *value++;
        at += code.size();
        filled = true;
        break;
      }
    }
    if (!filled) out += pattern[at++];
  }
  return out;
}

std::string file_name(const QVImageDocument& document) {
  // A document without a file gives an empty name.
  const auto path = document.fileURL();
  return path ? path->filename().string() : std::string();
}

std::string count(size_t n) { return std::to_string(n); }

}  // namespace

// The texts of copying or moving.
struct SelectedImageFiles::Texts {
  // The placeholders must fit the values passed later: panelMany takes the count, question and
  // failureTitle the file name, progressOne the folder name, and progressMany the count and then
  // the folder name.
  std::string_view panelOne, panelMany;
  std::string_view question, title;
  std::string_view progressOne, progressMany;
  std::string_view failureTitle;
  RunAccountTexts account;
  std::string_view verb, verbed;  // "move", "moved"
};

// The texts of one run of file work.
struct SelectedImageFiles::RunTexts {
  // The message is put together for each run and so is owned here; the other texts are views,
  // which must outlive the run.
  std::string message;
  std::string_view title, failureTitle;
  RunAccountTexts account;
};

void SelectedImageFiles::alert(const std::string& title, const std::string& message) {
  // With a single button there is nothing to decide, so the answer is ignored.
  ports_.prompt.ask({PromptAlert::Style::Warning, title, message, {"OK"}});
}

bool SelectedImageFiles::offerToSave(const ImageDocuments& selected, const std::string& action,
                                     const std::string& message) {
  ImageDocuments edited;
  for (const auto& document : selected)
    if (document->isDocumentEdited()) edited.push_back(document);
  // Without unsaved changes the command goes on with no question.
  if (edited.empty()) return true;
  const std::string title = fill(
      "You have %lu image(s) with unsaved settings changes. Do you want to save these changes "
      "before %@ images?",
      {count(edited.size()), action});
  const int answer = ports_.prompt.ask(
      {PromptAlert::Style::Warning, title, message, {"Save", "Don't Save", "Cancel"}});
  // The edits stay unsaved in the documents and the command goes on.
  if (answer == kDontSave) return true;
  if (answer != kSave) return false;
  // The first save that fails ends the whole command; documents saved before it stay saved.
  for (const auto& document : edited)
    if (!document->saveImageSettings()) return false;
  return true;
}

ImageDocuments SelectedImageFiles::run(const ImageDocuments& documents, const RunTexts& texts,
                                       const std::function<FileOutcome(QVImageDocument&)>& work) {
  ports_.progress.setupProgress(texts.message, std::string(texts.title));
  // The names are collected before any work, because the work may give a document another file,
  // and the alerts should use the name the user selected.
  std::vector<std::string> names;
  for (const auto& document : documents) names.push_back(file_name(*document));
  ImageDocuments done;
  RunSoFar soFar;
  for (size_t i = 0; i < documents.size(); ++i) {
    // A stop takes effect between two images, never within one. The window is still closed below,
    // and the documents done so far are returned.
    if (!ports_.progress.keepGoing()) break;
    if (const FileOutcome outcome = work(*documents[i])) {
      done.push_back(documents[i]);
      soFar.done.push_back(names[i]);
    } else {
      soFar.notDone.push_back(names[i]);
      std::string message = file_failure_sentence(outcome.failure);
      // For a single image the reason alone says everything, so the account is left out.
      if (documents.size() > 1) {
        // The rest is worked out anew at each failure: when the second of five images fails, it
        // holds the last three names.
        soFar.toDo.assign(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end());
        message += "\n\n" + runAccount(texts.account, soFar);
      }
      alert(fill(texts.failureTitle, {names[i]}), message);
    }
    // Failed images count as well, so the bar shows 50 after the second of four whatever came of
    // them.
    ports_.progress.updateProgressPercentDone(kWholePercent * static_cast<double>(i + 1) /
                                              static_cast<double>(documents.size()));
  }
  ports_.progress.close();
  return done;
}

ImageDocuments SelectedImageFiles::renameSelectedImages(const ImageDocuments& selected,
                                                        const RenameOptions& options) {
  // An empty selection ends here, before the progress window is opened.
  if (selected.empty()) return {};
  const std::string message = selected.size() == 1
                                  ? std::string("Renaming image...")
                                  : fill("Renaming %d images...", {count(selected.size())});
  // Any other case format leaves changeCase false.
  const bool changeCase =
      options.caseFormat == RenameOptions::kUpper || options.caseFormat == RenameOptions::kLower;
  int64_t number = options.numberStart;
  const bool upper = options.caseFormat == RenameOptions::kUpper;
  const RunTexts texts{message,
                       "Rename",
                       "Unable to rename image \"%@\".",
                       {"Renamed", "Not renamed", "Still to rename"}};
  std::vector<name_clash::RenamedImage> renamed;
  const ImageDocuments done = run(selected, texts, [&](QVImageDocument& document) {
    // The path is read before the rename and kept, since both the wanted target and the old name
    // in the notice are derived from it afterwards.
    const fs::path path = document.fileURL().value_or(fs::path());
    const RenameSubject subject{path.stem().string(), document.shotDate(),
                                document.modificationDate(), document.creationDate()};
    const std::string name = renameName(options, subject, number);
    // The number moves on even when the rename fails: starting at 5 with an increment of 5, the
    // third image gets 15 either way.
    number += options.numberIncrement;
    const FileOutcome outcome = document.renameImage(name, changeCase, upper, steps_);
    const fs::path asked =
        DocumentFileOperations(path, steps_).renameTarget(name, changeCase, upper);
    // A successful outcome with another path than the plain target means that a different name was
    // used, which the user has to be told.
    if (outcome && *outcome.path != asked)
      renamed.push_back({path.filename().string(), asked, *outcome.path});
    return outcome;
  });
  if (!renamed.empty()) ports_.prompt.ask(name_clash::renamedNotice("renamed", renamed));
  return done;
}

ImageDocuments SelectedImageFiles::transferToFolder(const ImageDocuments& selected,
                                                    const Texts& texts, bool move) {
  const std::string panelTitle = selected.size() == 1
                                     ? std::string(texts.panelOne)
                                     : fill(texts.panelMany, {count(selected.size())});
  // A cancelled panel ends the command before any question about single images.
  const auto folder = ports_.chooseFolder(panelTitle);
  if (!folder) return {};
  // An answer for all images holds for the rest of this selection only; each command starts by
  // asking again.
  enum class Decision { Ask, ReplaceAll, SkipAll } decision = Decision::Ask;
  // Where each image is to go, and whether it replaces an image there.
  struct Destination {
    fs::path asked;
    bool replace = false;
  };
  // The keys are plain pointers; `work` shares ownership of the same documents, so they stay valid
  // through the run. Going through take() keeps the two in step, which the lookup with at() below
  // depends on.
  std::map<const QVImageDocument*, Destination> destinations;
  ImageDocuments work;
  const auto take = [&](const std::shared_ptr<QVImageDocument>& document, Destination where) {
    destinations[document.get()] = std::move(where);
    work.push_back(document);
  };
  for (const auto& document : selected) {
    const auto path = document->fileURL();
    // A document without a file has nothing to transfer and is passed over silently.
    if (!path) continue;
    const fs::path target = *folder / path->filename();
    // With an error code, equivalent() answers false instead of throwing when the comparison
    // fails, so the name then counts as taken and the user is asked.
    std::error_code ec;
    // An image already in the folder is no collision with itself.
    if (!file_names::something_at(target) || fs::equivalent(target, *path, ec)) {
      take(document, {target});
      continue;
    }
    // Folders are dealt with before the answers for all images are looked at, so "replace all"
    // never reaches a folder and the question comes up for each image concerned.
    if (file_names::is_folder(target)) {
      const auto freeName = DocumentFileOperations(*path, steps_).freeNameIn(*folder);
      if (!freeName) {
        take(document, {target});  // fails with its reason
        continue;
      }
      switch (ports_.prompt.ask(name_clash::folderQuestion(target, *freeName, texts.verb))) {
        case name_clash::kUseFreeName:
          // The free name becomes the planned one, so the closing notice does not report a name
          // the user has just accepted.
          take(document, {*freeName});
          break;
        case name_clash::kSkipImage:
          break;
        default:  // stopped: nothing is touched
          return {};
      }
      continue;
    }
    // Skipped images never enter `work`, so they appear neither in the progress count nor in the
    // result.
    if (decision == Decision::SkipAll) continue;
    if (decision == Decision::ReplaceAll) {
      take(document, {target, true});
      continue;
    }
    switch (ports_.progress.askToReplace(fill(texts.question, {path->filename().string()}),
                                         std::string(texts.title))) {
      case CopyProgressModel::kReplaceAll:
        decision = Decision::ReplaceAll;
        take(document, {target, true});
        break;
      case CopyProgressModel::kReplace:
        take(document, {target, true});
        break;
      case CopyProgressModel::kDontReplaceAll:
        decision = Decision::SkipAll;
        break;
      case CopyProgressModel::kDontReplace:
        break;
      default:  // stopped: nothing is touched
        return {};
    }
  }
  // When every image was skipped, no progress window is shown.
  if (work.empty()) return {};
  const std::string folderName = folder->filename().string();
  const std::string message = work.size() == 1
                                  ? fill(texts.progressOne, {folderName})
                                  : fill(texts.progressMany, {count(work.size()), folderName});
  // Only an image the user chose to replace replaces what is there: a name taken since (by
  // an image this run wrote) gives a free name, which the notice names.
  std::vector<name_clash::RenamedImage> renamed;
  const ImageDocuments done =
      run(work, {message, texts.title, texts.failureTitle, texts.account},
          [&](QVImageDocument& document) {
            // The decision made during the questions is looked up by the document's address.
            const Destination& where = destinations.at(&document);
            // Read before the transfer, as a move may change the document's file.
            const std::string name = file_name(document);
            const FileOutcome outcome =
                move ? document.moveImageToFolder(*folder, where.replace, steps_)
                     : document.copyImageToFolder(*folder, where.replace, steps_);
            // If "a.jpg" was planned but the file was written under another name, the pair goes
            // into the notice.
            if (outcome && *outcome.path != where.asked)
              renamed.push_back({name, where.asked, *outcome.path});
            return outcome;
          });
  if (!renamed.empty()) ports_.prompt.ask(name_clash::renamedNotice(texts.verbed, renamed));
  return done;
}

ImageDocuments SelectedImageFiles::copySelectedImagesToFolder(const ImageDocuments& selected) {
  // The texts are matched to the fields of Texts by position, so a change of order there must be
  // made here and in the move command too.
  static constexpr Texts kCopy{
      "Copy Image to Folder",
      "Copy %lu Images to Folder",
      "An image named \"%@\" already exists in this location. Do you want to replace it with "
      "the one you are copying?",
      "Copy",
      "Copying image to \"%@\"...",
      "Copying %lu images to \"%@\"...",
      "Unable to copy image \"%@\" to new folder.",
      {"Copied", "Not copied", "Still to copy"},
      "copy",
      "copied"};
  if (selected.empty()) return {};
  // The question comes before the folder panel, so that saved settings can go along with the
  // copies.
  if (!offerToSave(selected, "copying",
                   "If you don't save your image settings, your unsaved settings changes will "
                   "not be copied along with the image files.")) {
    return {};
  }
  return transferToFolder(selected, kCopy, false);
}

ImageDocuments SelectedImageFiles::moveSelectedImagesToFolder(const ImageDocuments& selected) {
  static constexpr Texts kMove{
      "Move Image to Folder",
      "Move %lu Images to Folder",
      "An image named \"%@\" already exists in this location. Do you want to replace it with "
      "the one you are moving?",
      "Move",
      "Moving image to \"%@\"...",
      "Moving %lu images to \"%@\"...",
      "Unable to move image \"%@\" to new folder.",
      {"Moved", "Not moved", "Still to move"},
      "move",
      "moved"};
  if (selected.empty()) return {};
  // Moving does not offer to save first, unlike copying and duplicating.
  return transferToFolder(selected, kMove, true);
}

ImageDocuments SelectedImageFiles::duplicateSelectedImages(const ImageDocuments& selected) {
  if (selected.empty()) return {};
  if (!offerToSave(selected, "duplicating",
                   "If you don't save your image settings, your unsaved image settings will not "
                   "be duplicated along with the image files.")) {
    return {};
  }
  // Only several images need this confirmation; a single one is duplicated at once.
  if (selected.size() > 1 &&
      ports_.prompt.ask(
          {PromptAlert::Style::Warning,
           fill("Are you sure you want to duplicate these %lu images?", {count(selected.size())}),
           "",
           {"OK", "Cancel"}}) != kConfirm) {
    return {};
  }
  const std::string message = selected.size() == 1
                                  ? std::string("Duplicating image...")
                                  : fill("Duplicating %lu images...", {count(selected.size())});
  const RunTexts texts{message,
                       "Duplicate",
                       "Unable to duplicate image \"%@\".",
                       {"Duplicated", "Not duplicated", "Still to duplicate"}};
  // The result lists the originals that were duplicated, not the new files; those are handed to
  // openWithoutSelecting.
  return run(selected, texts, [&](QVImageDocument& document) {
    const FileOutcome copy = document.duplicateImage(steps_);
    // The port may be left empty, in which case the copy is made but not opened.
    if (copy && ports_.openWithoutSelecting) ports_.openWithoutSelecting(*copy.path);
    return copy;
  });
}

ImageDocuments SelectedImageFiles::moveSelectedImagesToTrash(const ImageDocuments& selected) {
  if (selected.empty()) return {};
  const std::string question =
      selected.size() == 1
          ? std::string(
                "Are you sure you want to move this image to the Trash? Images on "
                "servers will be deleted immediately.")
          : fill(
                "Are you sure you want to move these %lu images to the Trash? Images on "
                "servers will be deleted immediately.",
                {count(selected.size())});
  // Unlike duplicating, this is confirmed for a single image too, and any answer but the first
  // button leaves the files alone.
  if (ports_.prompt.ask({PromptAlert::Style::Warning,
                         question,
                         "This operation can not be undone.",
                         {"Delete", "Cancel"}}) != kConfirm) {
    return {};
  }
  const std::string message =
      selected.size() == 1 ? std::string("Moving image to the Trash...")
                           : fill("Moving %lu images to the Trash...", {count(selected.size())});
  const RunTexts texts{
      message,
      "Move to Trash",
      "Unable to move image \"%@\" to the Trash.",
      {"Moved to the Trash", "Not moved to the Trash", "Still to move to the Trash"}};
  // Only documents whose deletion succeeded are returned, so one that failed is not among those
  // the caller closes.
  return run(selected, texts,
             [&](QVImageDocument& document) { return document.deleteImage(steps_); });
}
