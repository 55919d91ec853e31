/*
 * Runs a batch recipe over files and folders from the command line and returns 0, or 1 if anything
 * failed. BatchRun finds the recipe, has QVBatchJobCreator turn the paths into jobs, and posts
 * them to a QVJobQueue. Two wrappers watch the queue's worker: BatchRunServices notes written jobs
 * and files that did not open, and WatchedProcessor detects the end of a job and collects its
 * outcome. Outcomes travel to the main queue, which this thread pumps until every job has ended,
 * so printing job ends and setting failed_ stay on one thread.
 */
#include "app/launch/batch_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/openable_types.h"
#include "app/document/image_document.h"
#include "app/jobqueue/batch_jobs.h"
#include "app/jobqueue/batch_settings.h"
#include "app/launch/app_services.h"
#include "engine/load_failure.h"
#include "engine/opening_note.h"
#include "export/job_image_processor.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/user_defaults.h"
#include "rawdecoder/record/image_info.h"
#include "settings/preference_names.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRecipeName = "TIFF 16 bits/channel";

using Jobs = std::vector<std::shared_ptr<QVJobQueueItem>>;

// The files in a job's output folder, to tell which one the job wrote.
std::set<fs::path> filesIn(const fs::path& folder) {
  // Lists one level only. A folder that does not exist yet or cannot be read gives an empty set
  // instead of an exception, so for a folder the job itself creates, everything found afterwards
  // counts as new.
  std::set<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    files.insert(it->path());
  return files;
}

fs::path outputFolder(const QVJobQueueItem& job) {
  // A job without an output path gives an empty folder path, for which filesIn finds nothing.
  return fs::path(job.outputFilePath().value_or("")).parent_path();
}

// What became of one job once the worker has moved past it.
struct JobOutcome {
  // Stays false unless the worker reported the job through removeJob, so a job that ended in any
  // other way is shown as failed.
  bool written = false;
  std::vector<fs::path> files;
  SkippedStages skipped;
  std::vector<std::string> notices;
};

// The application's services, noting which jobs the worker reports written and which files
// do not open, and saying once of a file which saved settings of an image cannot be used and
// what of it is not read as stored.
class BatchRunServices : public ExportServices {
 public:
  BatchRunServices(std::shared_ptr<ExportServices> app, std::FILE* err)
      : app_(std::move(app)), err_(err) {}
  std::shared_ptr<JobImageDocument> openImageDocument(const fs::path& path) override {
    auto document = app_->openImageDocument(path);
    if (!document) {
      // The lock covers the insert alone and not the opening before it, so a slow file does not
      // hold up other users of the sets.
      std::lock_guard lock(mutex_);
      unopened_.insert(path);
    }
    // The cast also covers a null document, which gives a null image and skips both reports.
    if (const auto* image = dynamic_cast<const QVImageDocument*>(document.get())) {
      if (!image->settingsFileProblem().empty()) reportOnce(path, image->settingsFileProblem());
      if (const _QVImageInfo* info = image->info())
        if (const auto note = openingNote(*info)) reportOnce(path, *note);
    }
    return document;
  }
  const IccProfile* displayP3_Profile() override { return app_->displayP3_Profile(); }
  IccProfileHandle globalOutputProfile() override { return app_->globalOutputProfile(); }
  const IccProfile* sRGB_Profile() override { return app_->sRGB_Profile(); }
  ExportMetadata* exportMetadata() override { return app_->exportMetadata(); }
  std::shared_ptr<JobImageProcessor> makeBatchProcessor() override {
    return app_->makeBatchProcessor();
  }
  void showCriticalAlert(const std::string& title, const std::string& text) override {
    app_->showCriticalAlert(title, text);
  }
  void removeJob(const std::shared_ptr<QVJobQueueItem>& job) override {
    std::lock_guard lock(mutex_);
    // Taken as the sign that the job was written, and not passed on to the application's services.
    // The pointer serves only as an identity to compare; the run's job list keeps the jobs alive
    // meanwhile.
    written_.insert(job.get());
  }
  bool wasWritten(const QVJobQueueItem* job) {
    std::lock_guard lock(mutex_);
    return written_.count(job) != 0;
  }
  std::set<fs::path> unopened() {
    std::lock_guard lock(mutex_);
    return unopened_;
  }

 private:
  // A line on stderr the first time a file's document says it, however often it is opened.
  void reportOnce(const fs::path& path, const std::string& text) {
    // The path and the text together form the key: a second opening of the same file prints
    // nothing, while a different text about that file still gets its line. Printing under the lock
    // keeps two reports from mixing.
    std::lock_guard lock(mutex_);
    if (reported_.insert({path, text}).second)
      std::fprintf(err_, "quillmark: %s: %s\n", path.c_str(), text.c_str());
  }

  std::shared_ptr<ExportServices> app_;
  std::FILE* err_;
  std::mutex mutex_;
  std::set<const QVJobQueueItem*> written_;
  std::set<fs::path> unopened_;
  std::set<std::pair<fs::path, std::string>> reported_;
};

// The queue's processor, watching the worker: a job has ended when the worker starts the next
// one or, with the queue empty, frees its scratch. Each end reaches the main queue after the
// job's own status changes.
class WatchedProcessor : public JobImageProcessor {
 public:
  using Finished = std::function<void(const std::shared_ptr<QVJobQueueItem>&, JobOutcome)>;
  WatchedProcessor(std::shared_ptr<JobImageProcessor> inner,
                   std::shared_ptr<BatchRunServices> services, Finished finished)
      : inner_(std::move(inner)), services_(std::move(services)), finished_(std::move(finished)) {}

  void setProcessingJob(const std::shared_ptr<QVJobQueueItem>& job) override {
    // Must come first: it reads the skipped stages and notices from the inner processor and
    // compares against before_, and both belong to the previous job until the lines below replace
    // them.
    endCurrent();
    current_ = job;
    // Taken before the inner processor learns of the job, so that files the job writes are missing
    // from this list.
    if (job) before_ = filesIn(outputFolder(*job));
    inner_->setProcessingJob(job);
  }
  // With the queue empty no next job arrives to end the last one, so it is ended here, before the
  // inner processor frees its buffers.
  void freeTempProcessingBuffers() override {
    endCurrent();
    inner_->freeTempProcessingBuffers();
  }
  void setImageDocument(const std::shared_ptr<JobImageDocument>& document) override {
    inner_->setImageDocument(document);
  }
  void setSettings(const QVSettings& settings) override { inner_->setSettings(settings); }
  void overrideOutputProfileToSRGBForJPEG2000() override {
    inner_->overrideOutputProfileToSRGBForJPEG2000();
  }
  void cancelCurrentProcessing() override { inner_->cancelCurrentProcessing(); }
  void clearCancelRequest() override { inner_->clearCancelRequest(); }
  int processImagePrep() override { return inner_->processImagePrep(); }
  int processImage() override { return inner_->processImage(); }
  RenderedImage takeSourceImage() override { return inner_->takeSourceImage(); }
  const IccProfile* destProfile() const override { return inner_->destProfile(); }
  SkippedStages skippedStages() const override { return inner_->skippedStages(); }
  std::vector<std::string> notices() const override { return inner_->notices(); }

 private:
  void endCurrent() {
    // Both setProcessingJob and freeTempProcessingBuffers come through here. The reset at the end
    // makes a second call return at once, so a job is reported only once.
    if (!current_) return;
    JobOutcome outcome;
    outcome.written = services_->wasWritten(current_.get());
    outcome.skipped = inner_->skippedStages();
    outcome.notices = inner_->notices();
    // Only paths absent at the job's start are kept. If the folder held a.tif and now holds a.tif
    // and b.tif, the outcome lists b.tif; a file rewritten under its old name is not listed.
    for (const fs::path& file : filesIn(outputFolder(*current_)))
      if (!before_.count(file)) outcome.files.push_back(file);
    finished_(current_, std::move(outcome));
    current_.reset();
  }

  std::shared_ptr<JobImageProcessor> inner_;
  std::shared_ptr<BatchRunServices> services_;
  Finished finished_;
  std::shared_ptr<QVJobQueueItem> current_;
  std::set<fs::path> before_;
};

// The recipe a `.qmbsf` path or a saved recipe's name names; with no recipe saved, the
// start-up default exists (in memory; the command saves nothing).
std::unique_ptr<QVBatchSettings> findRecipe(const std::string& wanted) {
  // The extension decides before any saved recipe is read, so a saved recipe whose name ends in
  // .qmbsf is not found by that name. The comparison is case-sensitive.
  if (fs::path(wanted).extension() == ".qmbsf") return QVBatchSettings::initWithFileAtPath(wanted);
  auto recipes = readSavedBatchSettings();
  if (recipes.empty()) {
    // The default answers only to its own name; asking for another one with no recipe saved still
    // gives null.
    auto made = QVBatchSettings::initWithName(kDefaultRecipeName);
    if (made && made->fields().name == wanted) return made;
    return nullptr;
  }
  // The first recipe with the name wins. It is moved out of the vector, which is dropped on
  // return.
  for (auto& recipe : recipes)
    if (recipe->fields().name == wanted) return std::move(recipe);
  return nullptr;
}

// Why the batch passes over a file by its name alone.
std::string unopenableTypeReason(const fs::path& file) {
  if (isUnopenedRawFile(file)) return "QuickTake files are not read by this program";
  const std::string extension = file.extension().string();
  if (extension.empty()) return "no extension tells its type";
  return "\"" + extension + "\" is not a raw or image type the batch opens";
}

class BatchRun {
 public:
  // Whether output goes to a terminal is settled once here, and it decides if progress lines and
  // their erase codes are written at all.
  BatchRun(std::FILE* out, std::FILE* err) : out_(out), err_(err), tty_(isatty(fileno(out))) {}

  int run(const CommandLine& command, const std::shared_ptr<QVAppExportServices>& app) {
    std::shared_ptr<QVBatchSettings> recipe = findRecipe(command.recipe);
    if (!recipe) {
      std::fprintf(err_, "quillmark: no batch recipe \"%s\"\n", command.recipe.c_str());
      return 1;
    }
    // Naming a recipe is enough to use it, whatever its stored enabled state.
    recipe->set(&QVBatchSettings::Fields::enabled, true);
    if (!command.output_dir.empty()) {
      std::error_code ec;
      fs::create_directories(command.output_dir, ec);
      recipe->set(&QVBatchSettings::Fields::saveToOriginalFolder, false);
      // Made absolute against the current folder, so the stored path keeps its meaning; "out" run
      // from /work becomes /work/out. The flag above must be false as well, since it selects the
      // original image's folder.
      recipe->set(&QVBatchSettings::Fields::saveToFolderPath,
                  fs::absolute(command.output_dir, ec).string());
    }

    auto services = std::make_shared<BatchRunServices>(app, err_);
    Jobs jobs = makeJobs(command.files, recipe, services);
    if (!jobs.empty()) runJobs(jobs, services);
    return failed_ ? 1 : 0;
  }

 private:
  Jobs makeJobs(const std::vector<std::string>& files,
                const std::shared_ptr<QVBatchSettings>& recipe,
                const std::shared_ptr<BatchRunServices>& services) {
    std::vector<fs::path> paths;
    for (const std::string& file : files) {
      std::error_code ec;
      // The order of the tests matters: folders are accepted before isOpenableFile is asked, since
      // that test is meant for single files. A path that is refused marks the run as failed, but
      // the remaining ones are still processed.
      if (!fs::exists(file, ec)) {
        std::fprintf(err_, "quillmark: %s: no such file or folder\n", file.c_str());
        failed_ = true;
      } else if (fs::is_directory(file, ec)) {
        paths.emplace_back(file);
      } else if (!isOpenableFile(file)) {
        // Folders pass over such files quietly; a file named on its own is reported.
        std::fprintf(err_, "quillmark: %s: skipped: %s\n", file.c_str(),
                     unopenableTypeReason(file).c_str());
        failed_ = true;
      } else {
        paths.emplace_back(file);
      }
    }
    Jobs jobs;
    QVBatchJobCreator::Hooks hooks;
    // Appends, because the creator may post its jobs in several groups. The hooks write to locals
    // of this function through references, so they are valid only until it returns.
    hooks.postJobs = [&jobs](const Jobs& made) {
      jobs.insert(jobs.end(), made.begin(), made.end());
    };
    std::vector<fs::path> passedOver;
    hooks.passedOver = [&passedOver](const fs::path& file) { passedOver.push_back(file); };
    // The window's one File Open Error text for all files becomes a line per file here, with
    // the reason each did not open.
    bool openFailed = false;
    hooks.alert = [this, &openFailed](const std::string& title, const std::string& text) {
      if (title == kFileOpenErrorTitle)
        openFailed = true;
      else
        std::fprintf(err_, "%s: %s\n", title.c_str(), text.c_str());
      failed_ = true;
    };
    hooks.loadRawImagesOnly =
        foundation::UserDefaults::standard().bool_for_key(kLoadRawImagesOnlyKey);
    // The recipe list holds just the one recipe. The services wrapper goes in too, so that
    // openings made while creating jobs fill its unopened set, which is read below.
    QVBatchJobCreator({recipe}, hooks, services).createJobsForFiles(paths, true);
    if (openFailed) {
      for (const fs::path& file : services->unopened()) {
        // With the raw-only preference on, a standard image such as a JPEG gets no line of its own
        // here.
        if (hooks.loadRawImagesOnly && isStandardImageName(file.filename().string())) continue;
        std::fprintf(err_, "quillmark: %s: skipped: %s\n", file.c_str(),
                     openFailureReason(file, openedName(file)).c_str());
      }
    }
    reportPassedOver(paths, passedOver, services->unopened(), jobs.empty());
    return jobs;
  }

  // QuickTake files in a folder are raws no loader reads: each is named, as a file that did not
  // open. The other files a folder's walk passed over are named only when nothing in the run can
  // be developed, and a folder that held nothing is said to; such a run fails.
  void reportPassedOver(const std::vector<fs::path>& paths, const std::vector<fs::path>& passedOver,
                        const std::set<fs::path>& unopened, bool nothingToDevelop) {
    for (const fs::path& file : passedOver) {
      // When there is something to develop, a text file in a folder stays unmentioned and a
      // QuickTake file is still named. When there is nothing, both are named.
      if (!nothingToDevelop && !isUnopenedRawFile(file)) continue;
      std::fprintf(err_, "quillmark: %s: skipped: %s\n", file.c_str(),
                   unopenableTypeReason(file).c_str());
      failed_ = true;
    }
    if (!nothingToDevelop) return;
    failed_ = true;
    for (const fs::path& folder : paths) {
      const auto inside = [&folder](const fs::path& file) {
        // Compares path text without touching the disk. For the folder /a/b, /a/b/c/x.txt gives
        // c/x.txt and counts as inside, while /a/x.txt gives ../x.txt and does not. An empty
        // result means that no relative path exists, for instance between an absolute and a
        // relative one.
        const fs::path relative =
            file.lexically_normal().lexically_relative(folder.lexically_normal());
        return !relative.empty() && *relative.begin() != "..";
      };
      std::error_code ec;
      // The line is left for folders in which nothing was passed over and nothing failed to open.
      // Single files are skipped, as they are not folders.
      if (!fs::is_directory(folder, ec) ||
          std::any_of(passedOver.begin(), passedOver.end(), inside) ||
          std::any_of(unopened.begin(), unopened.end(), inside))
        continue;
      std::fprintf(err_, "quillmark: %s: %s\n", folder.c_str(), kNoImageFilesInFolder);
    }
  }

  void runJobs(const Jobs& jobs, const std::shared_ptr<BatchRunServices>& services) {
    auto inner = services->makeBatchProcessor();
    if (!inner) {
      std::fprintf(err_, "quillmark: the image processor cannot be made\n");
      failed_ = true;
      return;
    }
    dispatch::MainQueue& main = dispatch::MainQueue::shared();
    // Comes before the queue exists, so this thread is the one that runs the blocks posted from
    // the worker.
    main.become_main_thread();
    for (size_t i = 0; i < jobs.size(); ++i) {
      // The observer holds a plain pointer to its job. A shared pointer stored inside the job
      // itself would form a cycle and keep the job alive forever.
      jobs[i]->setStatusObserver([this, i, n = jobs.size(), job = jobs[i].get()](
                                     const JobStatusRow& row) { showProgress(i, n, *job, row); });
    }
    // Changed only by blocks that this thread runs while pumping, so the wait loop can read it
    // without an atomic.
    size_t ended = 0;
    auto finished = [&, n = jobs.size()](const std::shared_ptr<QVJobQueueItem>& job,
                                         JobOutcome outcome) {
      // Called on the worker's side, so it only posts the outcome. The block owns its copies of
      // the job and the outcome, but refers to ended and the job list in this function, which must
      // outlive it.
      main.async([&, n, job, outcome = std::move(outcome)] {
        // The position in the list is the number shown, so the last of three jobs reads [3/3].
        const size_t index = std::find(jobs.begin(), jobs.end(), job) - jobs.begin();
        showEnd(index, n, *job, outcome);
        ++ended;
      });
    };
    {
      QVJobQueue queue(std::make_shared<WatchedProcessor>(inner, services, finished));
      queue.postJobsToQueue(jobs);
      while (ended < jobs.size()) main.pump_for(std::chrono::milliseconds(100));
    }
    // The queue has left its scope by now. Blocks still waiting on the main queue run here, while
    // the locals they refer to exist.
    main.pump();
  }

  void showProgress(size_t index, size_t count, const QVJobQueueItem& job,
                    const JobStatusRow& row) {
    // An error status is left to showEnd, which prints the final line and the reason.
    if (!tty_ || row.statusIsError) return;
    // Returns to the start of the line and clears it, so each status replaces the last one without
    // leaving the tail of a longer text.
    std::fprintf(out_, "\r\033[K[%zu/%zu] %s: %s", index + 1, count, job.nameText().c_str(),
                 row.statusText.c_str());
    if (!row.indeterminate) std::fprintf(out_, " %.0f%%", row.progress);
    std::fflush(out_);
  }

  void showEnd(size_t index, size_t count, const QVJobQueueItem& job, const JobOutcome& outcome) {
    // Clears the progress line before the lasting one is written over it.
    if (tty_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "[%zu/%zu] %s: ", index + 1, count, job.nameText().c_str());
    if (outcome.written) {
      std::fputs("done", out_);
      for (const fs::path& file : outcome.files) std::fprintf(out_, " -> %s", file.c_str());
      // The first stage opens the bracket and later ones follow a comma, so two stages a and b
      // read " (skipped: a, b)". With none, neither bracket is printed.
      const char* separator = " (skipped: ";
      for (SkippedStage stage : outcome.skipped) {
        const std::string_view name = skippedStageName(stage);
        std::fprintf(out_, "%s%.*s", separator, static_cast<int>(name.size()), name.data());
        separator = ", ";
      }
      if (!outcome.skipped.empty()) std::fputc(')', out_);
      for (const std::string& notice : outcome.notices)
        std::fprintf(err_, "quillmark: %s: %s\n", imageFile(job).c_str(), notice.c_str());
    } else {
      // Stays set for the rest of the run, so one failed job makes the exit code 1 even if later
      // ones succeed.
      failed_ = true;
      std::fputs("failed", out_);
      reportFailure(job);
    }
    std::fputc('\n', out_);
    std::fflush(out_);
  }

  // The file the job's image was read from.
  static fs::path imageFile(const QVJobQueueItem& job) {
    const auto& document = job.imageDocument();
    // The job's name stands in when there is no document or the document has no file.
    const fs::path named(job.nameText());
    return document ? document->fileURL().value_or(named) : named;
  }

  // The job's own status names the failure; the line adds the file it was made from.
  void reportFailure(const QVJobQueueItem& job) {
    std::string text = job.statusRow().statusText;
    if (text.empty()) text = "not written";
    // A status of several lines is joined into one, so each failure takes a single line on the
    // error stream.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::fprintf(err_, "quillmark: %s: %s\n", imageFile(job).c_str(), text.c_str());
    std::fflush(err_);
  }

  std::FILE* out_;
  std::FILE* err_;
  const bool tty_;
  bool failed_ = false;
};

}  // namespace

int runBatchCommand(const CommandLine& command,
                    const std::shared_ptr<QVAppExportServices>& services, std::FILE* out,
                    std::FILE* err) {
  return BatchRun(out, err).run(command, services);
}
