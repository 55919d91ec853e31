/*
 * Performs file operations so that a group of them can be undone. FileSteps does the single steps
 * on disk and leaves the reason of a failure in errno; FileTransaction calls them and records each
 * success in its journal. Rollback walks the journal backwards, while commit deletes the files
 * that were set aside. A failed step undoes nothing by itself: earlier steps stay in effect until
 * the transaction is dropped, so a caller that sees a failure must not commit.
 */
#include "app/base/file_transaction.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <system_error>

#include "app/base/file_names.h"
#include "app/base/file_outcome.h"
#include "platform/foundation/trash.h"

namespace {

namespace fs = std::filesystem;
using file_names::something_at;

// Hidden names for files set aside are looked for among this many numbered variants.
constexpr int kMaxAsideNames = 10000;
constexpr const char* kAsideSuffix = ".replaced";

// False as well when either path is missing, which sends a rollback on to the move.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

bool rename_file(const fs::path& from, const fs::path& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors end here with errno intact, so that FileSteps::move can still see EXDEV.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the check and the rename are not one step there.
  if (something_at(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A hidden working name beside `path`. A long name is shortened (at a character's start) so
// that the working name still fits the file system's limit: otherwise a file whose own name
// fits could never be copied or replaced.
fs::path hidden_name_beside(const fs::path& path, std::string_view suffix) {
  std::string name = path.filename().string();
  // NAME_MAX counts bytes. For the suffix ".partial-XXXXXX" of 15 bytes and a limit of 255, the
  // leading dot leaves room for 239 bytes of the name.
  const size_t room = NAME_MAX - 1 - suffix.size();
  if (name.size() > room) {
    // name[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // would split a character, so it moves back to that character's first byte.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return path.parent_path() / ("." + name + std::string(suffix));
}

// "S30.jpg" gives ".S30.jpg.replaced", then ".S30.jpg.replaced-2" when that is taken.
std::optional<fs::path> free_aside_name(const fs::path& path) {
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const std::string suffix =
        n == 1 ? std::string(kAsideSuffix) : kAsideSuffix + ("-" + std::to_string(n));
    const fs::path candidate = hidden_name_beside(path, suffix);
    if (!something_at(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

FileSteps& FileSteps::system() {
  static FileSteps steps;
  return steps;
}

bool FileSteps::move(const fs::path& from, const fs::path& to, bool replace) {
  if (rename_file(from, to, replace)) return true;
  // Only a move between file systems is worth a copy; any other error would stand.
  if (errno != EXDEV) return false;
  if (!copy(from, to, replace)) return false;
  if (::unlink(from.c_str()) == 0) return true;
  // The clean-up below can change errno, and the caller needs the reason the original could not be
  // removed.
  const int why = errno;
  ::unlink(to.c_str());
  errno = why;
  return false;
}

bool FileSteps::copy(const fs::path& from, const fs::path& to, bool replace) {
  // The temporary file lies in the target's folder, so the final rename stays within one file
  // system and the copy appears in one step.
  std::string temp = hidden_name_beside(to, ".partial-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  ::close(fd);
  std::error_code ec;
  errno = 0;
  bool copied = fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  // libstdc++ calls a write that failed in its stream copy an I/O error; errno keeps the
  // write's own reason (a full disk).
  if (!copied && ec == std::errc::io_error && errno != 0) ec.assign(errno, std::generic_category());
  // mkstemp creates the file readable and writable by its owner only, so the permissions must be
  // carried over. The time comes after the contents, since writing changes it.
  if (copied) fs::permissions(temp, fs::status(from, ec).permissions(), ec);
  if (copied && !ec) fs::last_write_time(temp, fs::last_write_time(from, ec), ec);
  if (copied && !ec) {
    if (rename_file(temp, to, replace)) return true;
    ec.assign(errno, std::generic_category());
  }
  // The reason the copy failed outlives the clean-up.
  ::unlink(temp.c_str());
  // The fallback EIO keeps a failure from leaving errno at 0.
  errno = ec ? ec.value() : EIO;
  return false;
}

bool FileSteps::link(const fs::path& from, const fs::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

std::optional<fs::path> FileSteps::trash(const fs::path& path) {
  return foundation::move_to_trash(path);
}

bool FileSteps::remove(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}

bool FileSteps::makeFolder(const fs::path& folder) { return ::mkdir(folder.c_str(), 0777) == 0; }

FileTransaction::~FileTransaction() {
  if (!done_) rollback();
}

std::optional<fs::path> FileTransaction::setAside(const fs::path& path, bool stay) {
  const auto aside = free_aside_name(path);
  if (!aside) {
    fail(FileFailure::NoFreeName);
    return std::nullopt;
  }
  errno = 0;
  // A hard link keeps the file reachable under its own name until the replacing rename. Where no
  // link can be made, the file is moved to the hidden name instead.
  if (!(stay && steps_.link(path, *aside)) && !steps_.move(path, *aside, false)) {
    fail(last_system_error());
    return std::nullopt;
  }
  journal_.push_back({Kind::SetAside, path, *aside});
  return aside;
}

bool FileTransaction::move(const fs::path& from, const fs::path& to, bool replace) {
  return carry(from, to, replace, Kind::Moved);
}

bool FileTransaction::copy(const fs::path& from, const fs::path& to, bool replace) {
  return carry(from, to, replace, Kind::Copied);
}

bool FileTransaction::carry(const fs::path& from, const fs::path& to, bool replace, Kind kind) {
  // With nothing at the target the step runs without replacing, so a file that turns up there
  // meanwhile makes it fail instead of being lost without a journal entry.
  const bool replacing = replace && something_at(to);
  if (replacing && !setAside(to, true)) return false;
  errno = 0;
  const bool carried =
      kind == Kind::Moved ? steps_.move(from, to, replacing) : steps_.copy(from, to, replacing);
  if (!carried) return fail(last_system_error());
  journal_.push_back({kind, from, to});
  return true;
}

bool FileTransaction::remove(const fs::path& path) { return setAside(path, false).has_value(); }

bool FileTransaction::trash(const fs::path& path) {
  if (const auto trashed = steps_.trash(path)) {
    journal_.push_back({Kind::Trashed, path, *trashed});
    return true;
  }
  return remove(path);
}

bool FileTransaction::makeFolder(const fs::path& folder) {
  std::error_code ec;
  // A folder that was already there is not journaled, so a rollback leaves it alone.
  if (fs::is_directory(folder, ec)) return true;
  errno = 0;
  if (!steps_.makeFolder(folder)) return fail(last_system_error());
  journal_.push_back({Kind::MadeFolder, folder, folder});
  return true;
}

bool FileTransaction::fail(std::error_code why) {
  if (!failure_) failure_ = why;
  return false;
}

void FileTransaction::commit() {
  // Set first, so that the destructor does not roll back what is committed.
  done_ = true;
  for (const Step& step : journal_)
    if (step.kind == Kind::SetAside) steps_.remove(step.now);
}

void FileTransaction::rollback() {
  done_ = true;
  // Replacing B by A journals B set aside, then A moved to B. Undoing must first move B back to A
  // and then restore the old B; the other way round, the old B would overwrite A's file.
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
    switch (it->kind) {
      case Kind::Moved:
        // Without replacing, so that a file which has since taken the original name survives.
        steps_.move(it->now, it->original, false);
        break;
      case Kind::Copied:
        steps_.remove(it->now);
        break;
      // If the replacing step failed, both names are links to one file. A rename between them
      // would do nothing and leave the hidden name behind, hence the removal.
      case Kind::SetAside:
        // A second name of a file still in place only has to go.
        if (same_file(it->now, it->original))
          steps_.remove(it->now);
        else
          steps_.move(it->now, it->original, true);
        break;
      case Kind::Trashed:
        // The trash keeps "files/S30.jpg" beside "info/S30.jpg.trashinfo"; the record goes only
        // once the file is back.
        if (steps_.move(it->now, it->original, false))
          steps_.remove(it->now.parent_path().parent_path() / "info" /
                        (it->now.filename().string() + ".trashinfo"));
        break;
      case Kind::MadeFolder:
        // Undoing in reverse has already taken out what the transaction put inside; a folder that
        // still holds something else is not removed.
        steps_.remove(it->now);
        break;
    }
  }
}
