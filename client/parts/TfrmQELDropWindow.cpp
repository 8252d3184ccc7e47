#include "TfrmQELDropWindow.h"

#include "DesktopWorkArea.h"
#include "LanguageFont.h"
#include "LanguageStyle.h"
#include "MessageBoxes.h"
#include "SessionBarText.h"
#include "X11WindowClass.h"
#include "XwaylandDesktop.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSessionBar, "jem.client.sessionbar", QtWarningMsg)

namespace jem {
namespace {

const QColor kBackground(0x58, 0x58, 0x58);

// Design values of the form's parts; the layout handler places them from these.
constexpr int kLineWidth = 1; // Shape1 to Shape5
constexpr int kPanelWidth = 18;
constexpr int kLabelHeight = 14;

QWidget* makeLine(QWidget* parent, const char* name) {
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::white);
    line->setPalette(palette);
    line->resize(kLineWidth, kLineWidth);
    return line;
}

// The 16 by 17 menu picture at the bar's left end: three white bars over a small arrow.
QPixmap menuPicture() {
    QPixmap picture(16, 17);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(3, 3, 10, 2, Qt::white);
    painter.fillRect(3, 7, 10, 2, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF arrow[] = {{4.0, 11.5}, {12.0, 11.5}, {8.0, 15.5}};
    painter.drawPolygon(arrow, 3);
    return picture;
}

// Under Xwayland the compositor would place a managed bar where it likes: there the bar is
// left to nobody (override-redirect), so it stays at its place above ordinary windows.
Qt::WindowFlags BarWindowFlags() {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (OnXwayland())
        flags |= Qt::BypassWindowManagerHint;
    return flags;
}

} // namespace

TfrmQELDropWindow::TfrmQELDropWindow(const TLanguageStyle& style, MessageBoxes& boxes, std::string serverName,
                                     std::filesystem::path registryFolder)
    : QWidget(nullptr, BarWindowFlags()), style_(style),
      boxes_(boxes), serverName_(std::move(serverName)),
      registry_(std::make_unique<TSessionBarRegistry>(std::move(registryFolder))) {
    setObjectName("frmQELDropWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    Shape1 = makeLine(this, "Shape1");
    Shape2 = makeLine(this, "Shape2");
    Shape3 = makeLine(this, "Shape3");
    Shape4 = makeLine(this, "Shape4");
    Shape5 = makeLine(this, "Shape5");
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->resize(kPanelWidth, kHeight);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setGeometry(1, 0, 16, 17);
    Image1->setPixmap(menuPicture());
    Image1->installEventFilter(this);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->resize(kLabelWidth, kLabelHeight);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto addAction = [this](const char* name, void (TfrmQELDropWindow::*execute)()) {
        QAction* action = PopupMenu1->addAction(QString());
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    ActionShow = addAction("ActionShow", &TfrmQELDropWindow::ActionShowExecute);
    ActionDisconnect = addAction("ActionDisconnect", &TfrmQELDropWindow::ActionDisconnectExecute);
    ActionLogoff = addAction("ActionLogoff", &TfrmQELDropWindow::ActionLogoffExecute);
    ActionClose = addAction("ActionClose", &TfrmQELDropWindow::ActionCloseExecute);
    PopupMenu1->addSeparator();
    ActionAbout = addAction("ActionAbout", &TfrmQELDropWindow::ActionAboutExecute);
    // Texts are looked up when shown: again each time the menu opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmQELDropWindow::SetActionCaptions);

    // Creation handler: the language font for the form's controls.
    ApplyLanguageFont(this, style_,
                      {FontControlClass::Label, FontControlClass::Edit, FontControlClass::Button,
                       FontControlClass::CheckBox, FontControlClass::ComboBox});
    setFont(font); // the form itself keeps its design font; only its controls change
    lblInfo->setPalette(palette);

    resize(kWidth, kHeight);
    // The native window exists from here on, so its class is set before it is mapped.
    SetX11WindowClass(this, "TfrmQELDropWindow", "TfrmQELDropWindow");
}

TfrmQELDropWindow::~TfrmQELDropWindow() = default;

void TfrmQELDropWindow::SetActionCaptions() {
    ActionShow->setText(QString::fromStdString(style_.GetText("ClientShow")));
    ActionDisconnect->setText(QString::fromStdString(style_.GetText("QelDisConn")));
    ActionLogoff->setText(QString::fromStdString(style_.GetText("QelLogoff")));
    ActionClose->setText(QString::fromStdString(style_.GetText("QELExit")));
    ActionAbout->setText(QString::fromStdString(style_.GetText("QelAbout")));
}

void TfrmQELDropWindow::SetLoggedOff(bool loggedOff) {
    SetStateText(loggedOff ? "LogoffState" : "ConnectedState");
}

void TfrmQELDropWindow::SetReconnecting(bool reconnecting) {
    SetStateText(reconnecting ? "ReconnectingState" : "ConnectedState");
}

void TfrmQELDropWindow::SetStateText(const char* stateKey) {
    auto textWith = [&](const QString& server) {
        return QString::fromStdString(SessionBarText(style_, server.toStdString(), stateKey));
    };
    const QString server = QString::fromStdString(serverName_);
    const QString whole = textWith(server);
    const QFontMetrics metrics(lblInfo->font());
    FitWidthTo(metrics.horizontalAdvance(whole));
    // Where even the widest bar is too narrow, a long server name gives way, so the state
    // stays readable.
    QString text = whole;
    for (int room = metrics.horizontalAdvance(server);
         room > 0 && metrics.horizontalAdvance(text) > lblInfo->width(); room -= metrics.averageCharWidth())
        text = textWith(metrics.elidedText(server, Qt::ElideRight, room));
    lblInfo->setText(text);
    lblInfo->setToolTip(text == whole ? QString() : whole);
}

void TfrmQELDropWindow::FitWidthTo(int textWidth) {
    // The design width at least; wider as the text needs, as far as the work area's right
    // edge. The left edge stays, so a bar below another stays aligned with it.
    const int around = kWidth - kLabelWidth;
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen != nullptr ? DesktopWorkArea(*screen) : QRect();
    const int widest = std::max(kWidth, workArea.x() + workArea.width() - kMarginRight - x());
    const int width = std::clamp(textWidth + around + 1, kWidth, widest);
    if (width != this->width())
        resize(width, height());
    lblInfo->resize(width - around, lblInfo->height());
}

void TfrmQELDropWindow::OpenMenuFromKeyboard() {
    if (!isVisible() || PopupMenu1->isVisible())
        return;
    raise();
    PopupMenu1->popup(Image1->mapToGlobal(QPoint(0, Image1->height())));
    PopupMenu1->setActiveAction(ActionShow);
}

bool TfrmQELDropWindow::Confirm(const char* textKey) {
    MessageAnswer answer = MessageAnswer::No;
    const bool open = RunModal([&] {
        answer = boxes_.show(this, QString::fromStdString(style_.GetText("sInfoCaption")),
                             QString::fromStdString(style_.GetText(textKey)), MessageIcon::Information,
                             MessageButtons::YesNo);
    });
    return open && answer != MessageAnswer::No;
}

bool TfrmQELDropWindow::RunModal(const std::function<void()>& loop) {
    ++modalLoops_;
    loop();
    --modalLoops_;
    if (!closePending_)
        return true;
    if (modalLoops_ == 0)
        close(); // the close that came during the loop, now that no loop of the bar runs
    return false;
}

void TfrmQELDropWindow::closeEvent(QCloseEvent* event) {
    if (modalLoops_ == 0)
        return QWidget::closeEvent(event); // accepted: the bar deletes itself
    // Deleting the bar here would pull the box, its child, from under its own loop.
    closePending_ = true;
    event->ignore();
    hide();
    for (QDialog* box : findChildren<QDialog*>())
        box->reject();
}

void TfrmQELDropWindow::ActionShowExecute() {
    emit showSessionRequested();
}

void TfrmQELDropWindow::ActionDisconnectExecute() {
    if (Confirm("QELDisconnect"))
        emit disconnectRequested();
}

void TfrmQELDropWindow::ActionLogoffExecute() {
    if (Confirm("QELLogOffInfo"))
        emit logoffRequested();
}

void TfrmQELDropWindow::ActionCloseExecute() {
    if (Confirm("ClientExitInfo"))
        emit closeRequested();
}

void TfrmQELDropWindow::ActionAboutExecute() {
    // Nothing follows the About box, so whether the bar was closed meanwhile does not matter.
    static_cast<void>(RunModal([this] { emit aboutRequested(); }));
}

void TfrmQELDropWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    Shape3->setGeometry(0, Shape3->y(), Shape3->width(), H);
    Shape1->setGeometry(Shape1->x(), 0, W - Shape5->width(), Shape1->height());
    Shape2->setGeometry(Shape2->x(), H - Shape2->height(), Shape1->width(), Shape2->height());
    Panel1->setGeometry(Shape3->width(), Shape1->height(), Panel1->width(),
                        H - Shape1->height() - Shape2->height());
    Shape4->setGeometry(Panel1->width() + Shape3->width(), 0, Shape4->width(), H);
    Shape5->setGeometry(W - Shape5->width(), 0, Shape5->width(), H);
    lblInfo->move(Panel1->width() + Shape3->width() + 5, H / 2 - lblInfo->height() / 2);
    PublishPlace();
}

void TfrmQELDropWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PublishPlace();
}

void TfrmQELDropWindow::PublishPlace() {
    // Only a shown bar is there to be found.
    if (isVisible()) {
        const QRect place = frameGeometry();
        if (!registry_->Publish({place.x(), place.y(), place.width(), place.height()}))
            qCDebug(lcSessionBar) << "the bar's place is not published: other clients will not find it";
    }
}

void TfrmQELDropWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The whole body is the caption: the window manager moves the bar where there is one,
    // otherwise (no window manager, as under a bare X server) the bar follows the mouse itself.
    QWindow* window = windowHandle();
    if (window != nullptr && window->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TfrmQELDropWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void TfrmQELDropWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void TfrmQELDropWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Reaches the form from lblInfo too: the label leaves mouse events to its parent.
    if (event->button() == Qt::LeftButton)
        ActionShow->trigger();
}

bool TfrmQELDropWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            PopupMenu1->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmQELDropWindow::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TfrmQELDropWindow::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TfrmQELDropWindow::dropEvent(QDropEvent* event) {
    // A drop does nothing and reports no effect.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

TfrmQELDropWindow* ShowSessionBar(const TLanguageStyle& style, MessageBoxes& boxes,
                                  const std::string& serverName,
                                  const std::filesystem::path& registryFolder) {
    auto* bar = new TfrmQELDropWindow(style, boxes, serverName, registryFolder);
    // Looked for before this bar has a record, so it is never found itself.
    const std::optional<BarRect> other = bar->registry_->FindOtherBar();
    // Counted from the work area's corner, so that a panel at the top or left (weston's
    // desktop shell) does not cover the bar; where the work area starts at the screen's
    // corner this is the screen's top 3 and left work-area width - 420 - 100.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect workArea = screen != nullptr ? DesktopWorkArea(*screen) : QRect(0, 0, 0, 0);
    bar->setGeometry(workArea.x() + workArea.width() - TfrmQELDropWindow::kWidth - 100, workArea.y() + 3,
                     TfrmQELDropWindow::kWidth, TfrmQELDropWindow::kHeight);
    bar->SetActionCaptions();
    if (other)
        bar->move(other->left, other->top + other->height);
    bar->SetLoggedOff(false);
    bar->show();
    bar->PublishPlace();
    qCDebug(lcSessionBar) << "session bar at" << bar->geometry() << (other ? "below another bar" : "");
    return bar;
}

} // namespace jem
