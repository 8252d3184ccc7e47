#include "IconBytes.h"
#include "TAppListItem.h"
#include "TempDir.h"
#include "TestPaths.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace jem {
namespace {

using test::bitmapIcon;
using test::multiFrameIcon;

// What Qt's own icon reader gives for the frame that suits 32 pixels best.
QImage readerImage(const std::string& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    int best = 0;
    int bestWidth = -1;
    for (int frame = 0; frame < reader.imageCount() && reader.jumpToImage(frame); ++frame) {
        const int width = reader.size().width();
        const int d = std::abs(width - 32), bestD = std::abs(bestWidth - 32);
        if (bestWidth < 0 || d < bestD || (d == bestD && width > bestWidth)) {
            best = frame;
            bestWidth = width;
        }
    }
    reader.jumpToImage(best);
    return reader.read();
}

void expectSamePixels(const QImage& got, const QImage& want, const std::string& what) {
    ASSERT_EQ(got.isNull(), want.isNull()) << what;
    if (want.isNull())
        return;
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_EQ(got.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              want.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << what;
}

// The catalogue decodes thousands of icons, so the common frame kind is decoded without
// Qt's reader: it must give the reader's pixels, and every other kind still goes to it.
TEST(DecodeIconFile, GivesTheReadersPixels) {
    std::vector<std::pair<std::string, std::string>> icons;
    for (const char* name : {"APP_WRITER", "APP_CALC", "APP_NOTEPAD", "APP_SHEET", "APP_TERMINAL"})
        icons.emplace_back(name, test::readFile(test::sourceDir() / "peers/farmd/sample/apps" /
                                                (std::string(name) + ".ico")));
    auto gradient = [](int x, int y) {
        return static_cast<uint32_t>((x * 8) << 24 | (y * 8) << 16 | x << 8 | 0x40);
    };
    auto clear = [](int x, int y) { return static_cast<uint32_t>(x << 16 | y); };
    icons.emplace_back("32-bit with partial alpha", bitmapIcon(32, 32, 32, gradient));
    icons.emplace_back("32-bit with no alpha at all", bitmapIcon(32, 32, 32, clear));
    icons.emplace_back("24-bit with a mask", bitmapIcon(16, 16, 24, gradient));
    icons.emplace_back("not square", bitmapIcon(24, 16, 32, gradient));
    std::string truncated = bitmapIcon(32, 32, 32, gradient);
    truncated.resize(truncated.size() - 200);
    icons.emplace_back("frame cut short", truncated);
    icons.emplace_back("no icon", std::string("\x00\x01\x02\x03\xFF\xEE", 6));
    for (const auto& [what, bytes] : icons) {
        ASSERT_FALSE(bytes.empty()) << what;
        expectSamePixels(DecodeIconFile(bytes), readerImage(bytes), what);
    }
    EXPECT_EQ(DecodeIconFile(icons[0].second).size(), QSize(32, 32));
}

// A screen scaled by 2 shows the view's 32 logical pixels with 64 device pixels: the frame
// nearest to that is taken, through the quick decoder (32-bit) and Qt's reader (24-bit) alike.
TEST(DecodeIconFile, TakesTheFrameNearestToTheDevicePixels) {
    struct Case {
        std::vector<int> frames;
        int bits;
        int wanted;
        int chosen;
    };
    const Case cases[] = {
        {{16, 32, 48, 64}, 32, 32, 32}, {{16, 32, 48, 64}, 32, 64, 64}, {{16, 32, 48, 64}, 32, 48, 48},
        {{16, 32, 48, 64}, 24, 64, 64}, {{64, 16, 32}, 32, 64, 64},     {{16, 32}, 32, 64, 32},
        {{16, 48, 256}, 32, 64, 48},    {{16, 32, 48, 64}, 24, 32, 32},
    };
    for (const Case& c : cases) {
        const QImage image = DecodeIconFile(multiFrameIcon(c.frames, c.bits), c.wanted);
        EXPECT_EQ(image.size(), QSize(c.chosen, c.chosen)) << c.frames.size() << " frames, " << c.bits
                                                           << " bits, wanted " << c.wanted;
    }
}

} // namespace
} // namespace jem
