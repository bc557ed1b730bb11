// The joiner's notice as a modal message box; loaded by catenor only when it has to show it.

#include <QApplication>
#include <QMessageBox>

extern "C" __attribute__((visibility("default"))) int catenor_show_notice(const char* title,
                                                                          const char* text) {
    int argc = 1;
    char name[] = "catenor";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title), QString::fromUtf8(text),
                    QMessageBox::Ok);
    box.exec();
    return 0;
}
