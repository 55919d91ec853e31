#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QLocalServer;

// Hands `paths` to the application already running for this user and preferences folder;
// false when none is listening (this launch then becomes the running one).
bool handOverToRunningInstance(const std::vector<std::string>& paths);

// Listens, while the application runs, for the files second launches hand over and passes
// each launch's files (none: the user only started the program again) to `open`.
class InstanceServer : public QObject {
 public:
  using Open = std::function<void(const std::vector<std::string>&)>;
  explicit InstanceServer(Open open, QObject* parent = nullptr);
  bool isListening() const;

 private:
  void accept();

  QLocalServer* server_;
  Open open_;
};
