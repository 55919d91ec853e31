#pragma once

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

// The single file-system steps a transaction is made of. The steps here are the real ones;
// tests override one to fail part way. A step that fails leaves in errno the reason the system
// gave, as a system call does.
class FileSteps {
 public:
  virtual ~FileSteps() = default;
  static FileSteps& system();

  // Gives `from` the path `to`. With `replace` a file at `to` is replaced in one step, else
  // the move fails when anything is there. Across file systems the file is copied whole
  // first and the original removed after.
  virtual bool move(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool replace);
  // Writes a copy of `from` (contents, permissions and modification time) at `to`; the copy
  // appears whole or not at all, replacing a file there only with `replace`.
  virtual bool copy(const std::filesystem::path& from, const std::filesystem::path& to,
                    bool replace);
  // A second name `to` for the file `from`.
  virtual bool link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves the file into the user's trash; where it went there.
  virtual std::optional<std::filesystem::path> trash(const std::filesystem::path& path);
  virtual bool remove(const std::filesystem::path& path);
  virtual bool makeFolder(const std::filesystem::path& folder);
};

// File steps that all happen or none: a transaction dropped before `commit` puts every file
// back as it was, in the reverse order, including files it replaced or set aside. Replaced
// and removed files are kept under a hidden name beside them until the commit deletes them.
class FileTransaction {
 public:
  explicit FileTransaction(FileSteps& steps = FileSteps::system()) : steps_(steps) {}
  ~FileTransaction();
  FileTransaction(const FileTransaction&) = delete;
  FileTransaction& operator=(const FileTransaction&) = delete;

  // With `replace` a file at `to` is replaced (the folder check is the caller's); without
  // it, the step fails when anything is at `to`.
  bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);
  bool copy(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);
  // Takes the file away, to be deleted at the commit.
  bool remove(const std::filesystem::path& path);
  // Moves the file to the trash; one the trash refuses is removed instead.
  bool trash(const std::filesystem::path& path);
  // Makes a missing folder (one level); a folder made is removed again on a rollback.
  bool makeFolder(const std::filesystem::path& folder);
  void commit();
  // Why the step that failed failed: the reason the system gave.
  std::error_code failure() const { return failure_; }

 private:
  enum class Kind { Moved, Copied, SetAside, Trashed, MadeFolder };
  struct Step {
    Kind kind;
    std::filesystem::path original;  // where the file was (or the folder made)
    std::filesystem::path now;       // where it is now
  };
  // Keeps the file at `path` under a hidden name; with `stay` it keeps its own name too,
  // so that a replace that follows is one step.
  std::optional<std::filesystem::path> setAside(const std::filesystem::path& path, bool stay);
  // A move or a copy (by `kind`), replacing what is at `to` with `replace`.
  bool carry(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
             Kind kind);
  // Keeps the reason of the first step that failed; false.
  bool fail(std::error_code why);
  void rollback();

  FileSteps& steps_;
  std::vector<Step> journal_;
  std::error_code failure_;
  bool done_ = false;
};
