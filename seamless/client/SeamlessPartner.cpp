#include "SeamlessPartner.h"

#include "RemoteWindow.h"
#include "SeamlessHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace jem {

Q_LOGGING_CATEGORY(lcSeamless, "jem.seamless", QtWarningMsg)

namespace {
QPointer<SeamlessPartner> gCurrent;
constexpr int kFocusWaitMs = 300;
} // namespace

SeamlessPartner::SeamlessPartner(QObject* hostObject, SeamlessHost& host)
    : QObject(hostObject), host_(host), pace_(seamless::kNewWindowBurst, seamless::kNewWindowsPerSecond) {
    gCurrent = this;
    connect(hostObject, SIGNAL(pictureChanged(QRect)), this, SLOT(onPictureChanged(QRect)));
    connect(hostObject, SIGNAL(bringWindowsToFront()), this, SLOT(bringWindowsToFront()));
    connect(hostObject, SIGNAL(applicationLaunched()), this, SLOT(applicationLaunched()));
    keyWait_.setSingleShot(true);
    keyWait_.setInterval(kFocusWaitMs);
    connect(&keyWait_, &QTimer::timeout, this, &SeamlessPartner::releaseKeys);
    paceTimer_.setSingleShot(true);
    connect(&paceTimer_, &QTimer::timeout, this, &SeamlessPartner::makeWaitingWindows);
}

SeamlessPartner::~SeamlessPartner() = default;

SeamlessPartner* SeamlessPartner::current() {
    return gCurrent.data();
}

RemoteWindow* SeamlessPartner::window(uint32_t id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.get();
}

void SeamlessPartner::send(const seamless::Message& message) {
    if (!send_)
        return;
    const std::string text = seamless::EncodeMessage(message);
    const std::u16string wide(text.begin(), text.end()); // Base64 text: ASCII only
    send_(u"CSML", wide.c_str());
}

void SeamlessPartner::sayHello() {
    send(seamless::ClientHello{});
}

void SeamlessPartner::receive(const char* data) {
    if (!data)
        return;
    seamless::Decoded decoded = seamless::DecodeMessage(data);
    if (decoded.status != seamless::DecodeStatus::Ok) {
        qCDebug(lcSeamless) << "message"
                            << (decoded.status == seamless::DecodeStatus::Ignored ? "ignored" : "dropped");
        return;
    }
    if (!answered_) {
        answered_ = true;
        host_.partnerAnswered();
        applicationLaunched(); // the user's launch started this session
    }
    const seamless::Message& message = *decoded.message;
    if (const auto* hello = std::get_if<seamless::ServerHello>(&message)) {
        // The server's partner (re)started: asked, it sends its whole state, whose stacking
        // ends the windows it no longer has.
        if (!hello->answer)
            sayHello();
        return;
    }
    reflect(model_.apply(message));
}

void SeamlessPartner::reflect(const seamless::WindowModel::Changes& changes) {
    if (changes.refused)
        refused(Refusal::TooManyWindows);
    for (uint32_t id : changes.removed) {
        // The window with the keyboard went (a dialog the user confirmed): the keyboard stays
        // in the session until the desktop gives it elsewhere.
        if (RemoteWindow* w = window(id); w && w->isActiveWindow())
            activeWindowWent_.start();
        windows_.erase(id);
        std::erase(waiting_, id);
        sinceLaunch_.erase(id);
    }
    const QPoint origin = host_.sessionOrigin();
    for (uint32_t id : changes.added) {
        waiting_.push_back(id);
        if (launchFocusOpen_)
            sinceLaunch_.insert(id);
    }
    for (uint32_t id : changes.updated) {
        RemoteWindow* w = window(id);
        if (!w)
            continue;
        const seamless::WindowUpdate& info = model_.find(id)->info;
        if (w->cannotMoveTo(info)) {
            // The window manager keeps the shown window where it is: a new one stands at the
            // new place, as the pace of new windows allows (until then the old one stays).
            if (std::find(waiting_.begin(), waiting_.end(), id) == waiting_.end())
                waiting_.push_back(id);
            continue;
        }
        // A window that became (or stopped being) a dialog of its owner appears anew as one:
        // window managers read that only when a window appears.
        const bool dialog = info.transient && window(info.owner);
        if (dialog != (w->windowType() == Qt::Dialog)) {
            w->setDialog(dialog); // hides it; place() shows it again
            w->locate(info, origin);
            w->winId();
        }
        applyOwner(id);
        w->place(info, origin);
    }
    for (uint32_t id : changes.icons)
        if (RemoteWindow* w = window(id))
            w->setIcon(*model_.find(id)->icon, model_.find(id)->moreSizes);
    if (changes.focus)
        focusChanged();
    if (!waiting_.empty() && makeWaitingWindows())
        return; // restacked, and the focus followed
    if (changes.stacking)
        restack();
    if (changes.focus)
        followFocus();
}

bool SeamlessPartner::makeWaitingWindows() {
    const QPoint origin = host_.sessionOrigin();
    const auto now = seamless::WindowPace::Clock::now();
    std::set<uint32_t> made;
    while (!waiting_.empty() && pace_.take(now)) {
        const uint32_t id = waiting_.front();
        waiting_.erase(waiting_.begin());
        windows_.erase(id); // one the window manager would not move goes first
        makeWindow(id, origin);
        made.insert(id);
    }
    if (!waiting_.empty()) {
        refused(Refusal::TooFast);
        paceTimer_.start(static_cast<int>(std::max<long long>(1, pace_.wait(now).count())));
    }
    if (made.empty())
        return false;
    for (const auto& [id, w] : windows_) // dialogs of a new window take it as their owner
        applyOwner(id);
    // New windows appear above the others anyway: among themselves they take the server's order.
    if (sessionHasKeyboard())
        restack();
    else
        raiseInServerOrder([&made](uint32_t id) { return made.count(id) != 0; });
    followFocus();
    return true;
}

void SeamlessPartner::makeWindow(uint32_t id, QPoint origin) {
    const seamless::WindowModel::Window* known = model_.find(id);
    if (!known)
        return;
    auto window = std::make_unique<RemoteWindow>(*this, id);
    RemoteWindow* w = window.get();
    windows_[id] = std::move(window);
    // A dialog of its owner: window managers keep it above the owner (X11 sets the owner
    // only for dialogs, and only when the window appears).
    const seamless::WindowUpdate& info = known->info;
    if (info.transient && this->window(info.owner))
        w->setDialog(true);
    // Placed before its native window exists, so that the window is created at its place.
    w->locate(info, origin);
    w->winId();
    applyOwner(id);
    if (known->icon)
        w->setIcon(*known->icon, known->moreSizes);
    w->place(info, origin);
}

void SeamlessPartner::applyOwner(uint32_t id) {
    const seamless::WindowModel::Window* info = model_.find(id);
    RemoteWindow* w = window(id);
    RemoteWindow* owner = info ? window(info->info.owner) : nullptr;
    if (!w || !w->windowHandle())
        return;
    QWindow* parent = owner && info->info.transient ? owner->windowHandle() : nullptr;
    if (w->windowHandle()->transientParent() != parent)
        w->windowHandle()->setTransientParent(parent);
}

void SeamlessPartner::restack() {
    // Raising puts the session's windows above every local one: only while the user works in
    // the session, never over a local program in use.
    if (sessionHasKeyboard())
        raiseInServerOrder([](uint32_t) { return true; });
}

void SeamlessPartner::raiseInServerOrder(const std::function<bool(uint32_t)>& which) {
    const std::vector<uint32_t> order = model_.stacking();
    // Raised from the bottom up: the last one raised ends on top.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (RemoteWindow* w = window(*it); w && w->isVisible() && which(*it))
            w->raise();
}

void SeamlessPartner::bringWindowsToFront() {
    // The user asked for the session's windows: they come above the local ones.
    for (const auto& [id, w] : windows_)
        if (w->isMinimized())
            requestState(id, seamless::WindowState::Normal);
    raiseInServerOrder([](uint32_t) { return true; });
    if (RemoteWindow* focused = window(model_.focus()))
        focused->activateWindow();
}

void SeamlessPartner::applicationLaunched() {
    launchedAt_.start();
    launchFocusOpen_ = true;
    sinceLaunch_.clear();
}

bool SeamlessPartner::sessionHasKeyboard() const {
    const QWidget* active = QApplication::activeWindow();
    return active && std::any_of(windows_.begin(), windows_.end(),
                                 [active](const auto& each) { return each.second.get() == active; });
}

bool SeamlessPartner::userJustWorkedInTheSession() const {
    const auto recent = [](const QElapsedTimer& t) {
        return t.isValid() && t.elapsed() < seamless::kInputFocusMs;
    };
    const bool keyboardInSession =
        sessionHasKeyboard() || (!QApplication::activeWindow() && recent(activeWindowWent_));
    return keyboardInSession && recent(lastInput_);
}

bool SeamlessPartner::launchFocusFor(uint32_t id) {
    if (!launchFocusOpen_ || launchedAt_.elapsed() >= seamless::kLaunchFocusMs) {
        launchFocusOpen_ = false;
        return false;
    }
    if (!sinceLaunch_.count(id))
        return false;
    launchFocusOpen_ = false; // one window per launch
    sinceLaunch_.clear();
    return true;
}

void SeamlessPartner::followFocus() {
    const uint32_t id = model_.focus();
    RemoteWindow* focused = window(id);
    if (!focused || !focused->isVisible() || focused->isMinimized() || focused->isActiveWindow())
        return;
    if (userJustWorkedInTheSession() || launchFocusFor(id)) {
        focused->raise();
        focused->activateWindow();
        return;
    }
    if (alerted_ == id)
        return;
    alerted_ = id;
    focused->askForAttention();
    refused(Refusal::FocusNotGiven);
}

QSize SeamlessPartner::desktopSize() const {
    const QImage picture = host_.sessionPicture();
    if (!picture.isNull())
        return picture.size();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() * screen->devicePixelRatio() : QSize(1, 1);
}

void SeamlessPartner::refused(Refusal what) {
    if (!refusedOnce_.insert(what).second)
        return;
    switch (what) {
    case Refusal::TooManyWindows:
        qCWarning(lcSeamless, "the server has more than %d windows: further ones are not shown",
                  static_cast<int>(seamless::kMaxLocalWindows));
        break;
    case Refusal::TooFast:
        qCWarning(lcSeamless,
                  "the server opens more than %d windows at once: further ones appear %d a second",
                  seamless::kNewWindowBurst, seamless::kNewWindowsPerSecond);
        break;
    case Refusal::LargerThanTheDesktop:
        qCWarning(lcSeamless,
                  "a window of the server is larger than the session's desktop: shown at its size");
        break;
    case Refusal::FocusNotGiven:
        qCWarning(lcSeamless,
                  "the server gave the focus to a window the user had not turned to: the window asks "
                  "for attention instead");
        break;
    }
}

void SeamlessPartner::onPictureChanged(const QRect& area) {
    for (const auto& [id, w] : windows_)
        w->pictureChanged(area);
}

QImage SeamlessPartner::sessionPicture() const {
    return host_.sessionPicture();
}

void SeamlessPartner::sendMouse(quint16 flags, QPoint at) {
    host_.sendMouse(flags, static_cast<quint16>(at.x()), static_cast<quint16>(at.y()));
}

void SeamlessPartner::sendKey(uint32_t id, bool down, quint32 keycode) {
    if (down)
        userInput();
    if (id != model_.focus() && id != keysFor_) {
        releaseKeys();
        keysFor_ = id;
        send(seamless::Activate{id});
        keyWait_.start();
    }
    if (keyWait_.isActive())
        heldKeys_.push_back({down, keycode});
    else
        host_.sendKey(down, keycode);
}

void SeamlessPartner::focusChanged() {
    alerted_ = 0;
    if (keyWait_.isActive()) {
        if (model_.focus() == keysFor_)
            releaseKeys();
    } else {
        keysFor_ = 0; // the focus moved on: the next key asks again
    }
}

void SeamlessPartner::releaseKeys() {
    keyWait_.stop();
    const std::vector<Key> keys = std::move(heldKeys_);
    heldKeys_.clear();
    for (const Key& k : keys)
        host_.sendKey(k.down, k.keycode);
}

void SeamlessPartner::requestMoveResize(uint32_t id, const QRect& rect) {
    send(seamless::MoveResize{id, {rect.x(), rect.y(), rect.width(), rect.height()}});
}

void SeamlessPartner::requestClose(uint32_t id) {
    send(seamless::Close{id});
}

void SeamlessPartner::requestState(uint32_t id, seamless::WindowState state) {
    send(seamless::SetState{id, state});
}

void SeamlessPartner::localActivation(uint32_t id) {
    if (model_.focus() != id)
        send(seamless::Activate{id});
}

} // namespace jem
