/*
 * Sends a notification as a Notify call on the bus and runs the caller's function when its action
 * is picked. A notification without an action is sent and forgotten. For one with an action, a
 * watcher stores the function in actions_ under the id the reply brings, and actionInvoked later
 * finds it by that id. The signals are subscribed to when an action is first needed, and
 * notificationClosed drops a function that can no longer be picked.
 */
#include "converter/window/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace korvane {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The key the service sends back when our one action is picked.
constexpr const char* kActionKey = "korvane-action";

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifier::show(const std::string& summary, const std::string& body,
                           const std::string& action, std::function<void()> onAction) {
    if (!bus_.isConnected()) {
        return;
    }
    QStringList actions;
    if (!action.empty() && onAction) {
        // listening_ stays false when the subscription fails, so the next notification with an
        // action tries again.
        if (!listening_) {
            listening_ = bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                                      SLOT(actionInvoked(uint, QString)));
            bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                         SLOT(notificationClosed(uint, uint)));
        }
        actions << kActionKey << QString::fromStdString(action);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    call << QString("korvane") << 0u << QString("korvane") << QString::fromStdString(summary)
         << QString::fromStdString(body) << actions << QVariantMap() << -1;
    if (actions.isEmpty()) {
        bus_.send(call);
        return;
    }
    // The answer carries the notification's id, which the action signal names; nothing waits
    // for it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = std::move(onAction)](QDBusPendingCallWatcher* done) {
                const QDBusPendingReply<uint> reply = *done;
                if (!reply.isError()) {
                    actions_[reply.value()] = onAction;
                }
                done->deleteLater();
            });
}

// An id that is not in actions_, such as that of another program's notification, is ignored.
void DesktopNotifier::actionInvoked(uint id, const QString& key) {
    const auto found = actions_.find(id);
    if (found == actions_.end() || key != kActionKey) {
        return;
    }
    // The function is copied out and its entry erased before it runs, so it runs once at most and
    // may itself show another notification.
    const std::function<void()> run = found->second;
    actions_.erase(found);
    run();
}

void DesktopNotifier::notificationClosed(uint id, uint) {
    actions_.erase(id);
}

}  // namespace korvane
