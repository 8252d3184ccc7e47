#include "TfrmStepInfo.h"

#include "LanguageFont.h"
#include "LanguageStyle.h"
#include "ProgressTrace.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace jem {

namespace {

// Reads a picture in the format its suffix names. Without a format Qt asks every image
// plug-in whether it can read the file, which loads all of them and their libraries (TIFF,
// WebP, MNG, ...) into the process: a megabyte and some milliseconds at each start. A
// picture whose suffix does not tell its format is still read by its content.
QPixmap ReadPicture(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        image = QImage(path);
    return QPixmap::fromImage(std::move(image));
}

} // namespace

namespace {
constexpr int kClientWidth = 283;
constexpr int kClientHeight = 141;
constexpr int kBannerHeight = 57;
} // namespace

TfrmStepInfo::TfrmStepInfo(const TLanguageStyle& language, std::function<void()> cancel)
    : QWidget(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      language_(language), cancel_(std::move(cancel)) {
    setObjectName("frmStepInfo");
    setFixedSize(kClientWidth, kClientHeight);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, kClientWidth, kBannerHeight);
    Image1->setScaledContents(true);
    Image1->setStyleSheet("background: white;");

    auto* Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setLineWidth(3);
    Shape1->setGeometry(0, kBannerHeight, kClientWidth, 3);

    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setGeometry(10, 66, 32, 32);
    // The style's computer picture, read directly: asking the style for it reads it with
    // every image plug-in loaded (see ReadPicture).
    QPixmap computer =
        ReadPicture(QStringLiteral(":/qt-project.org/styles/commonstyle/images/computer-32.png"));
    if (computer.isNull())
        computer = style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32);
    Image2->setPixmap(computer);

    stTxtInfo = new QLabel(this);
    stTxtInfo->setObjectName("stTxtInfo");
    stTxtInfo->setGeometry(50, 66, kClientWidth - 58, 32);
    stTxtInfo->setWordWrap(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(10, 110, 180, 18);

    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(198, 106, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TfrmStepInfo::Button1Click);

    ApplyLanguageFont(this, language_,
                      {FontControlClass::Label, FontControlClass::Edit, FontControlClass::Button,
                       FontControlClass::CheckBox, FontControlClass::ComboBox});
}

void TfrmStepInfo::Button1Click() {
    TraceProgress("cancel");
    if (cancel_)
        cancel_();
}

void TfrmStepInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return Button1Click();
    QWidget::keyPressEvent(event);
}

void TfrmStepInfo::closeEvent(QCloseEvent* event) {
    // Only the user closes the window (the client hides it): that is a Cancel too. Hidden
    // already, the window has nothing to cancel.
    event->ignore();
    if (isVisible())
        Button1Click();
}

void TfrmStepInfo::loadBanner(const QString& path) {
    if (!path.isEmpty())
        Image1->setPixmap(ReadPicture(path));
}

void TfrmStepInfo::setCancelCaption(const QString& caption) {
    Button1->setText(caption);
}

void TfrmStepInfo::showProgress() {
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        TraceProgress("progress-window shown");
    }
    show();
}

void TfrmStepInfo::closeProgress() {
    if (isVisible())
        TraceProgress("progress-window hidden");
    hide();
}

void TfrmStepInfo::setStatus(const char* textKey) {
    stTxtInfo->setText(QString::fromStdString(language_.GetText(textKey)));
    TraceProgress(std::string("status ") + textKey);
}

void TfrmStepInfo::setProgress(int percent) {
    ProgressBar1->setValue(percent);
    TraceProgress("progress " + std::to_string(percent));
}

void TfrmStepInfo::repaintStatus() {
    stTxtInfo->repaint();
}

QString TfrmStepInfo::statusText() const {
    return stTxtInfo->text();
}

int TfrmStepInfo::progress() const {
    return ProgressBar1->value();
}

} // namespace jem
