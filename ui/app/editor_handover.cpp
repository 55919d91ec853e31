#include "ui/app/editor_handover.h"

#include <QProcess>
#include <QString>
#include <QStringList>

bool openFileWithProgram(const std::filesystem::path& file, const std::string& program) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) return false;
  const auto permissions = std::filesystem::status(program, ec).permissions();
  using std::filesystem::perms;
  if (ec || (permissions & (perms::owner_exec | perms::group_exec | perms::others_exec)) ==
                perms::none)
    return false;
  return QProcess::startDetached(QString::fromStdString(program),
                                 {QString::fromStdString(file.string())});
}
