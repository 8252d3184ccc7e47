// Clipboard redirection against termsrv's clipboard on loopback: the time to paste 1 KiB of
// text and an 8 MiB picture (1448 x 1448, 32 bits) each way. Server to desktop: from the
// paste (QMimeData::text / imageData) until the data is there. Desktop to server: from the
// copy until termsrv recorded the data (announce, request, transfer, termsrv's decoding).
// Starts its own termsrv (build/bin); build/bench/clipboard_paste.

#include "RdpTestSupport.h"

#include <QClipboard>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

using namespace jem;
using namespace jem::test;
using Clock = std::chrono::steady_clock;

QImage picture() {
    QImage image(1448, 1448, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    return image;
}

const QString kText = QString(1024, QChar('t'));

// One connected session against a termsrv that announces its clipboard after every format
// list of the client, kept for all benchmarks.
struct Session {
    TempDir home;
    std::unique_ptr<Termsrv> server;
    std::unique_ptr<RdpControl> control;
    bool connected = false;

    Session() {
        const QString png = QString::fromStdString((home / "picture.png").string());
        picture().save(png);
        server = std::make_unique<Termsrv>(std::vector<std::string>{"--scenario", "idle", "--clipboard-text",
                                                                    kText.toStdString(), "--clipboard-image",
                                                                    png.toStdString(), "--clipboard-announce",
                                                                    "always"},
                                           home / "cert");
        control = std::make_unique<RdpControl>();
        QObject::connect(control.get(), &RdpControl::connected, [this] { connected = true; });
        aimAt(*control, *server, home);
        control->setAudioRedirectionMode(2);
        control->setStartProgram(QString::fromStdString(goodStartCommand()));
        control->Connect();
        runUntil([this] { return connected; });
        server->waitForEvent("clipboard_announced");
    }
};

Session& session() {
    static Session s;
    return s;
}

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// Makes the server announce afresh: a local copy goes out, termsrv fetches it and answers
// with its own clipboard, which then stands on the desktop, not yet fetched.
const QMimeData* freshServerClipboard() {
    auto* local = new QMimeData;
    local->setText("x");
    clipboard()->setMimeData(local);
    runUntil([local] { return clipboard()->mimeData() != local && clipboard()->mimeData(); });
    return clipboard()->mimeData();
}

void BM_PasteFromServer(benchmark::State& state, bool image) {
    testApp();
    if (!session().connected) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        const QMimeData* offered = freshServerClipboard();
        const auto start = Clock::now();
        const bool ok = image ? !qvariant_cast<QImage>(offered->imageData()).isNull() : offered->text() == kText;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("paste failed");
            return;
        }
    }
}

void BM_CopyToServer(benchmark::State& state, bool image) {
    testApp();
    if (!session().connected) {
        state.SkipWithError("no session");
        return;
    }
    const QImage big = picture();
    Termsrv& server = *session().server;
    const std::string format = image ? "\"format\":\"dibv5\"" : "\"format\":\"text\",\"length\":2050";
    for (auto _ : state) {
        const size_t before = server.waitForEventCount("clipboard_data", format, 0);
        const size_t bitmapsBefore = server.waitForEventCount("clipboard_data", "\"format\":\"dib\"", 0);
        const auto start = Clock::now();
        if (image)
            clipboard()->setImage(big);
        else
            clipboard()->setText(kText);
        const bool ok = server.waitForEventCount("clipboard_data", format, before + 1) > before;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the server got nothing");
            return;
        }
        // termsrv also fetches the other bitmap and answers with its own clipboard: let it finish.
        if (image)
            server.waitForEventCount("clipboard_data", "\"format\":\"dib\"", bitmapsBefore + 1);
        runUntil([] { return clipboard()->mimeData() && clipboard()->mimeData()->hasFormat("image/png"); });
    }
}

BENCHMARK_CAPTURE(BM_PasteFromServer, text_1KiB, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PasteFromServer, image_8MiB, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_CopyToServer, text_1KiB, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_CopyToServer, image_8MiB, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WLOG_LEVEL", "ERROR");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // How many pastes termsrv answered, as a check that every paste crossed the wire.
    if (session().connected)
        std::printf("termsrv answered %zu text and %zu picture requests\n",
                    session().server->waitForEventCount("clipboard_request", "\"format\":\"text\"", SIZE_MAX, std::chrono::seconds(1)),
                    session().server->waitForEventCount("clipboard_request", "\"format\":\"dib\"", SIZE_MAX, std::chrono::seconds(1)));
    return 0;
}
