#include "app/qt/TForm1.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <utility>

#include "app/qt/TApplication.h"

namespace tarnwick {

namespace {

// The layout's face exists on Windows only; elsewhere the face that the system gives for
// sans-serif stands in at the same size.
void UseSansSerifWhereMissing(QWidget* widget) {
    QFont font = widget->font();
    if (!QFontDatabase::hasFamily(font.family())) {
        QFont sansSerif(QStringLiteral("sans-serif"));
        sansSerif.setStyleHint(QFont::SansSerif);
        font.setFamilies({QFontInfo(sansSerif).family()});
        widget->setFont(font);
    }
}

}  // namespace

TForm1::TForm1(TApplication& application, std::vector<AnsiString> arguments,
               AnsiString executablePath)
    : application_(application),
      arguments_(std::move(arguments)),
      executablePath_(std::move(executablePath)),
      log_(ReadLayout(*this)),
      form_(log_, [this] { return Button1->text().toStdString(); }) {
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

TForm1::~TForm1() = default;

QPlainTextEdit* TForm1::ReadLayout(TForm1& form) {
    form.setupUi(&form);

    // What a .ui file cannot hold: the frame, the position of a top-level window, and colours
    // that follow the system's palette roles.
    form.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
    form.move(192, 125);

    QPalette window = form.palette();
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    window.setColor(QPalette::WindowText, window.color(QPalette::Text));
    form.setPalette(window);
    form.setAutoFillBackground(true);

    QPalette log = form.Memo1->palette();
    log.setColor(QPalette::Base, log.color(QPalette::ToolTipBase));
    log.setColor(QPalette::Text, log.color(QPalette::ToolTipText));
    form.Memo1->setPalette(log);

    UseSansSerifWhereMissing(&form);
    UseSansSerifWhereMissing(form.Memo1);

    form.Memo1->setFocus();
    return form.Memo1;
}

void TForm1::AfterConstruction() {
    application_.HandleEvent([this] { FormCreate(); });
}

void TForm1::FormCreate() {
    form_.FormCreate(arguments_, executablePath_);
}

void TForm1::Button1Click() {
    application_.HandleEvent([this] {
        MemoLog::Batch batch(log_);
        form_.Button1Click();
    });
}

}  // namespace tarnwick
