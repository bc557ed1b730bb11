#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <map>
#include <string>

namespace korvane {

// Desktop notifications through the freedesktop.org notification service
// (org.freedesktop.Notifications): a summary, a body and at most one action, run when the user
// picks it on the notification. Without a service nothing shows and nothing waits.
class DesktopNotifier : public QObject {
    Q_OBJECT

  public:
    // bus: the session bus, or another one (tests run a bus of their own).
    explicit DesktopNotifier(QDBusConnection bus, QObject* parent = nullptr);

    // action: the button's text, "" for none; onAction runs on this object's thread.
    void show(const std::string& summary, const std::string& body, const std::string& action,
              std::function<void()> onAction);

  private slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    bool listening_ = false;
    // The shown notifications' actions, by the id the service gave them.
    std::map<uint, std::function<void()>> actions_;
};

}  // namespace korvane
