#pragma once

#include <QProxyStyle>

namespace tarnwick {

// The application's style with one change: a push button that has the keyboard focus always
// shows the style's focus frame inside its bevel. Some styles (Fusion among them) draw the
// default button and the focused one alike, so a default button would never show the focus.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A new instance of the application's current style underneath; `parent` owns the object.
    explicit FocusFrameStyle(QObject* parent);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace tarnwick
