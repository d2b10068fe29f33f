#include "app/qt/TApplication.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <exception>

#include "app/EventHandler.h"
#include "app/MainForm.h"

namespace tarnwick {

TApplication::TApplication() {
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle));
    // Lets the desktop match the window with its installed desktop entry file and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarnwick.Tarnwick"));
    QIcon icon;
    for (const int size : {16, 32, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/tarnwick-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
}

void TApplication::Run() {
    QApplication::exec();
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
    RunEventHandler(handler,
                    [this](const AnsiString& text) { display_(QString::fromStdString(text)); });
}

void TApplication::ShowException(std::exception_ptr exception) {
    HandleEvent([&] { std::rethrow_exception(exception); });
}

void TApplication::SetExceptionDisplay(ExceptionDisplay display) {
    display_ = std::move(display);
}

void TApplication::ShowMessageBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // A message is plain text, even where it looks like markup, as a file name may.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace tarnwick
