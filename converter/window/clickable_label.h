#pragma once

#include <QLabel>
#include <QMouseEvent>

#include <functional>

namespace korvane {

// A label that acts on a click (the help label, the support label, the donation picture).
class ClickableLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> onClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onClick) {
            onClick();
        }
        QLabel::mouseReleaseEvent(event);
    }
};

}  // namespace korvane
