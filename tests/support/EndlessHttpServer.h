#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace jem::test {

// An HTTP server on loopback that answers every GET with a body that never ends: chunked
// (no length) or with a huge announced Content-Length. Counts the bytes it sent, so a test
// can tell the client stopped reading.
class EndlessHttpServer {
public:
    explicit EndlessHttpServer(bool announceLength = false) {
        server_.Get(".*", [this, announceLength](const httplib::Request&, httplib::Response& res) {
            auto provide = [this](size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                if (!sink.write(block.data(), block.size()))
                    return false;
                sent_ += block.size();
                return true;
            };
            if (announceLength)
                res.set_content_provider(size_t{1} << 40, "text/plain",
                                         [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                             return provide(offset, sink);
                                         });
            else
                res.set_chunked_content_provider("text/plain", provide);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~EndlessHttpServer() {
        server_.stop();
        thread_.join();
    }
    EndlessHttpServer(const EndlessHttpServer&) = delete;
    EndlessHttpServer& operator=(const EndlessHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    size_t bytesSent() const { return sent_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<size_t> sent_{0};
};

} // namespace jem::test
