/*
 * Carries a list of file paths from a second launch to the running window over a local socket. The
 * client connects, checks the peer's user, writes one QStringList through QDataStream and waits
 * for a one-byte receipt. The server checks its peer too, gathers bytes until the whole list is
 * there, sends the receipt and passes the paths to onFiles. Both ends must keep the same stream
 * format and receipt byte.
 */
#include "converter/window/instance_handover.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <QByteArray>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include "common/instance_lock.h"

namespace korvane {

namespace {

// A hand-over is a list of paths; anything larger than this is not one.
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;
constexpr char kReceipt = 'k';

// The peer of a connected local socket runs as this very user.
bool SameUser(qintptr descriptor) {
    // The kernel supplies these credentials, so the check does not depend on anything the peer
    // sends. A socket without a descriptor (-1) fails it.
    ucred peer{};
    socklen_t size = sizeof(peer);
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

QString Absolute(const std::string& path) {
    const QString text = QString::fromStdString(path);
    // A file manager may pass file URLs instead of paths.
    if (text.startsWith("file:")) {
        return QUrl(text).toLocalFile();
    }
    return QFileInfo(text).absoluteFilePath();
}

}  // namespace

std::string InstanceServer::SocketPath() {
    std::string path = InstanceLock::LockPath("korvane");
    // The last five characters of the lock path give way to ".socket", so the ending LockPath uses
    // must keep that length.
    return path.substr(0, path.size() - 5) + ".socket";
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool InstanceServer::listen(const std::string& socketPath) {
    const QString name = QString::fromStdString(socketPath);
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void InstanceServer::accept() {
    // One signal may stand for several waiting clients, so the loop runs until none is left.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            // readyRead may come with only part of the list. The transaction then puts back what
            // was read, and the next signal starts again from the beginning of the list.
            in.startTransaction();
            QStringList list;
            in >> list;
            if (!in.commitTransaction()) {
                return;  // the rest is still on its way
            }
            // The receipt goes out before onFiles runs, so the second launch does not wait while
            // the files are dealt with.
            socket->write(&kReceipt, 1);
            socket->flush();
            std::vector<std::string> paths;
            for (const QString& path : list) {
                paths.push_back(path.toStdString());
            }
            if (onFiles) {
                onFiles(paths);
            }
        });
    }
}

bool HandOverToRunningInstance(const std::vector<std::string>& paths, int timeoutMs,
                               const std::string& socketPath) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running window may still be starting: try again until the time is up.
    for (;;) {
        socket.connectToServer(QString::fromStdString(socketPath));
        // The lower bound of 0 keeps out a negative time, which Qt would take as no limit at all.
        if (socket.waitForConnected(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
    if (!SameUser(socket.socketDescriptor())) {
        return false;
    }
    QStringList list;
    for (const std::string& path : paths) {
        list << Absolute(path);
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << list;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    while (socket.bytesAvailable() < 1) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) {
            return false;
        }
    }
    char receipt = 0;
    return socket.read(&receipt, 1) == 1 && receipt == kReceipt;
}

}  // namespace korvane
