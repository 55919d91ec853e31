/*
 * Starts another program, detached from this one, with a file to open. openFileWithProgram sends
 * .desktop files through startWithDesktopEntry and runs other programs directly, after checking
 * that they are executable.
 */
#include "ui/app/editor_handover.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "app/base/desktop_entry.h"

namespace {

bool startWithDesktopEntry(const std::filesystem::path& file, const std::filesystem::path& entry) {
  const std::optional<DesktopEntry> read = desktop_entry::read(entry);
  if (!read || !read->isApplication) return false;
  const auto arguments = desktop_entry::argumentsFor(*read, file);
  if (!arguments) return false;
  QStringList rest;
  // The first argument is the program itself, which startDetached takes separately, so the list
  // begins at 1.
  for (size_t i = 1; i < arguments->size(); ++i) rest << QString::fromStdString((*arguments)[i]);
  return QProcess::startDetached(QString::fromStdString(arguments->front()), rest);
}

}  // namespace

bool openFileWithProgram(const std::filesystem::path& file, const std::string& program) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  if (std::filesystem::path(program).extension() == ".desktop")
    return startWithDesktopEntry(file, program);
  const auto permissions = std::filesystem::status(program, ec).permissions();
  using std::filesystem::perms;
  // One execute bit for owner, group or others is enough here; whether this user may run the file
  // shows when it is started.
  if (ec || (permissions & (perms::owner_exec | perms::group_exec | perms::others_exec)) ==
                perms::none)
    return false;
  return QProcess::startDetached(QString::fromStdString(program),
                                 {QString::fromStdString(file.string())});
}
