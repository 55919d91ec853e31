/*
 * Lets one running program receive the files of later launches over a local socket. A launch first
 * tries handOverToRunningInstance(); on false it goes on by itself and can create an
 * InstanceServer. Both sides derive the same socket name, and the sender's disconnect marks the
 * end of the message, so the receiver decodes only then.
 */
#include "ui/app/instance_server.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <QLocalServer>
#include <QLocalSocket>

#include "app/launch/instance_handover.h"
#include "platform/foundation/folders.h"

namespace {

constexpr int kConnectMilliseconds = 500;
constexpr int kWriteMilliseconds = 2000;

QString serverName() {
  return QString::fromStdString(handoverServerName(foundation::preferences_folder(), ::getuid(),
                                                   std::getenv("XDG_RUNTIME_DIR")));
}

bool someoneListens(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  return probe.waitForConnected(kConnectMilliseconds);
}

}  // namespace

bool handOverToRunningInstance(const std::vector<std::string>& paths) {
  QLocalSocket socket;
  socket.connectToServer(serverName());
  if (!socket.waitForConnected(kConnectMilliseconds)) return false;
  std::error_code ec;
  // The working directory goes along with the paths because the receiver runs in its own. With the
  // error code, a directory that cannot be read gives an empty path instead of an exception.
  const std::string message = encodeHandover(paths, std::filesystem::current_path(ec));
  socket.write(message.data(), static_cast<qint64>(message.size()));
  // The limit holds for each wait, not for the whole message; one wait of 2000 ms without progress
  // gives up.
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(kWriteMilliseconds)) return false;
  socket.disconnectFromServer();
  return true;
}

InstanceServer::InstanceServer(Open open, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), open_(std::move(open)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName();
  // A socket left by a program that ended without removing it is taken over; one that
  // answers belongs to a running program and stays.
  if (!server_->listen(name) && !someoneListens(name)) {
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool InstanceServer::isListening() const { return server_->isListening(); }

void InstanceServer::accept() {
  // One signal can stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
      received->append(socket->readAll());
      if (static_cast<size_t>(received->size()) > kMaxHandoverBytes) socket->abort();
    });
    // The sender closes once it has written everything.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
      received->append(socket->readAll());
      // Deleted later, since this runs inside the socket's own signal.
      socket->deleteLater();
      const auto paths = decodeHandover(
          std::string_view(received->constData(), static_cast<size_t>(received->size())));
      // A message that does not decode is dropped, while an empty list still reaches `open_`.
      if (paths) open_(*paths);
    });
  }
}
