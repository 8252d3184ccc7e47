#include "TAppListItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdlib>

namespace jem {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr int viewIconSize = 32;

} // namespace

std::string HexToBinary(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = hexDigit(text[i]);
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

QImage DecodeIconFile(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setDecideFormatFromContent(false);
    QImage best;
    // An icon file holds several sizes: take the one nearest 32 pixels, the larger on a tie.
    auto distance = [](const QImage& image) { return std::abs(image.width() - viewIconSize); };
    for (int frame = 0; frame < std::max(1, reader.imageCount()); ++frame) {
        if (frame > 0 && !reader.jumpToImage(frame))
            break;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        if (best.isNull() || distance(image) < distance(best) ||
            (distance(image) == distance(best) && image.width() > best.width()))
            best = image;
    }
    // fromRawData does not own the bytes: detach the result from them.
    best.detach();
    return best;
}

} // namespace jem
