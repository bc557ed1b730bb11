#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace korvane {

// One korvane window per user. The first window listens on a local socket next to its
// instance lock; a second launch ("korvane FILE..." from a file manager's Open With, or just
// "korvane") hands its files to that window and ends. Both sides check that the peer runs as
// the same user, so no other account can feed the queue or learn what is handed over.
class InstanceServer : public QObject {
  public:
    // Files handed over by a second launch, as absolute paths (possibly none: just come to the
    // front).
    std::function<void(const std::vector<std::string>& paths)> onFiles;

    explicit InstanceServer(QObject* parent = nullptr);
    // Starts listening; only the holder of the instance lock calls it, so a socket left by a
    // crashed window is replaced. False when it could not listen.
    bool listen(const std::string& socketPath = SocketPath());

    // Where the window listens: the instance lock's folder, one socket per user.
    static std::string SocketPath();

  private:
    void accept();
    QLocalServer* server_;
};

// The second launch's side: sends the paths (made absolute) to the running window and waits
// for its receipt. False when no window of this user answered within timeoutMs.
bool HandOverToRunningInstance(const std::vector<std::string>& paths, int timeoutMs = 5000,
                               const std::string& socketPath = InstanceServer::SocketPath());

}  // namespace korvane
