#pragma once

#include "pub_Define.h"

#include <QString>
#include <cstdint>
#include <string>

namespace jem {

struct ServicePlatform;
struct LocalTarget;
class Tfrm_XQian;

// A growable byte stream with a read position.
struct TTransferStream {
    std::string bytes;
    std::size_t position = 0;
    void clear() {
        bytes.clear();
        position = 0;
    }
    void append(const char* data, std::size_t n) { bytes.append(data, n); }
    // Reads up to n bytes from the position; returns how many were read.
    std::size_t read(char* target, std::size_t n);
};

// The services library: its state and the dispatcher of the server's requests. One instance
// per process serves the exports; everything runs on the thread that delivers channel data.
class TServiceLibrary {
public:
    explicit TServiceLibrary(ServicePlatform& platform) : platform_(platform) {}

    void LoadCSocket(TWriteCallback callback);
    void unloadDllCSock();
    // Handles one request; never lets a failure out.
    void QelVCOnRead(const TSdkPacket& packet);

    void ResetTransfer();
    // Loads the payload of an outgoing transfer and turns the packet into its announcement.
    // False when there is no transfer state.
    bool PrepareTransfer(std::int32_t command, const std::string& source, TSdkPacket& packet);
    // Sends a packet through the add-in; false when no write routine is set.
    bool Send(const TSdkPacket& packet) const;

    ServicePlatform& platform() const { return platform_; }
    bool hasTransferStream() const { return hasStream_; }
    const TTransferStream& transferStream() const { return stream_; }
    std::int32_t transferTotal() const { return total_; }
    std::int32_t transferSent() const { return sent_; }
    // Never logged or shown: it is the key's PIN.
    const std::string& keyPin() const { return keyPin_; }

private:
    void dispatch(TSdkPacket& packet);
    void beginIncoming(TSdkPacket& packet);
    bool appendChunk(const TSdkPacket& packet);
    void sendNextChunk(TSdkPacket& packet);
    void openKeyDialog(const TSdkPacket& packet, std::int32_t mode, bool applyPinRule);
    bool serverPinMayBeTried(Tfrm_XQian& dialog);
    void openFile(const LocalTarget& target, const QString& failureText);
    void sendTempPath(TSdkPacket& packet);
    void print(const TSdkPacket& packet);
    void keyTimeout();
    bool printControlInstalled();
    void showError(const QString& text);

    ServicePlatform& platform_;
    TWriteCallback writeCallback_ = nullptr;
    bool hasStream_ = false;
    TTransferStream stream_;
    std::int32_t total_ = 0;
    std::int32_t sent_ = 0;
    std::string keyPin_;
    bool overflowReported_ = false;
    bool serverPinFailed_ = false; // this session: a server's PIN has been wrong once
};

// The process-wide instance that the exports use.
TServiceLibrary& ServiceLibrary();

// The temporary folder as the system reports it ($TMPDIR, else /tmp), with a trailing "/".
std::string GetClientTempPath();
// "\\TSCLIENT\<drive letter>\<path on that drive>" for a local path, through the drive table;
// empty for an empty path or one on no drive.
std::string ClientPathToServerPath(const ServicePlatform& platform, const std::string& path);
// The local file behind "\\TSCLIENT\<letter>\<rest>" (prefix compared case-sensitively);
// empty for any other path or an unknown drive.
std::string ServerPathToClientPath(const ServicePlatform& platform, const std::string& path);

} // namespace jem
