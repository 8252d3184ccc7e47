#pragma once

#include "ChannelProcs.h"
#include "SeamlessMessages.h"
#include "WindowModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <map>
#include <memory>

namespace jem {

class RemoteWindow;
class SeamlessHost;

// The client's half of the seamless partner: reads the server's messages on "CSML", keeps
// one local window per remote top-level window, and sends back what happens to them
// locally. Lives as a child of the client's host object, so it goes with the main form.
// GUI thread only.
class SeamlessPartner : public QObject {
    Q_OBJECT
public:
    SeamlessPartner(QObject* hostObject, SeamlessHost& host);
    ~SeamlessPartner() override;

    // The partner of the running client, or null.
    static SeamlessPartner* current();
    void setSend(TChannelSendProc send) { send_ = send; }
    // One "CSML" message of the partner, as the client delivered it.
    void receive(const char* data);
    // Says hello to the server's partner, which answers with its state.
    void sayHello();

    // For the windows.
    QImage sessionPicture() const;
    void sendMouse(quint16 flags, QPoint at);
    // A key typed into the local window of `id`: the session gets it in that window.
    void sendKey(uint32_t id, bool down, quint32 keycode);
    void requestMoveResize(uint32_t id, const QRect& rect);
    void requestClose(uint32_t id);
    void requestState(uint32_t id, seamless::WindowState state);
    void localActivation(uint32_t id);

    const seamless::WindowModel& model() const { return model_; }
    RemoteWindow* window(uint32_t id) const;

private slots:
    void onPictureChanged(const QRect& area);
    void bringWindowsToFront();

private:
    void send(const seamless::Message& message);
    void reflect(const seamless::WindowModel::Changes& changes);
    void restack();
    // A new local window for the known remote window `id`, shown at its place.
    void makeWindow(uint32_t id, QPoint origin);
    void applyOwner(uint32_t id);
    void focusChanged();
    void releaseKeys();

    SeamlessHost& host_;
    TChannelSendProc send_ = nullptr;
    seamless::WindowModel model_;
    std::map<uint32_t, std::unique_ptr<RemoteWindow>> windows_;
    bool answered_ = false;
    // The session hands keys to its focused window, which need not be the one whose local window
    // has them: the server is asked to focus that one, and the keys wait for its focus message
    // (or a short time, for a server that does not say).
    struct Key {
        bool down;
        quint32 keycode;
    };
    uint32_t keysFor_ = 0; // the window the keys go to, once asked
    std::vector<Key> heldKeys_;
    QTimer keyWait_;
};

} // namespace jem
