/*
 * Shows the updater's messages and questions as Qt message boxes. Both methods go through Show,
 * which waits until the box is answered; MsgBox ignores the answer and AskYesNo turns it into a
 * bool. A QApplication must exist before either is called.
 */
#include <QMessageBox>
#include <QString>

#include "updater/update_dialogs.h"

namespace korvane {

namespace {

// The box opens in front of other programs: loader has no window that could bring it there.
QMessageBox::StandardButton Show(const std::string& text, QMessageBox::Icon icon,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, UpdateDialogs::kTitle, QString::fromStdString(text), buttons);
    box.setDefaultButton(defaultButton);
    // Set before show(), because changing the flags of a visible window hides it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtUpdateDialogs::MsgBox(const std::string& text, Icon icon) {
    QMessageBox::Icon qtIcon = QMessageBox::Information;
    switch (icon) {
        case Icon::error:
            qtIcon = QMessageBox::Critical;
            break;
        case Icon::warning:
            qtIcon = QMessageBox::Warning;
            break;
        case Icon::information:
            qtIcon = QMessageBox::Information;
            break;
        case Icon::question:
            qtIcon = QMessageBox::Question;
            break;
    }
    Show(text, qtIcon, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUpdateDialogs::AskYesNo(const std::string& text) {
    // Yes is the default, so Enter agrees; Escape or closing the box counts as No.
    return Show(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace korvane
