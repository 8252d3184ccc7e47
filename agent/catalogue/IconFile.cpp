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
    // An icon file holds several sizes: decode only the one nearest 32 pixels (the larger on
    // a tie), chosen from the sizes in the icon directory.
    auto distance = [](int width) { return std::abs(width - viewIconSize); };
    int bestFrame = 0;
    int bestWidth = -1;
    for (int frame = 0; frame < reader.imageCount(); ++frame) {
        if (!reader.jumpToImage(frame))
            break;
        int width = reader.size().width();
        if (bestWidth < 0 || distance(width) < distance(bestWidth) ||
            (distance(width) == distance(bestWidth) && width > bestWidth)) {
            bestFrame = frame;
            bestWidth = width;
        }
    }
    if (reader.imageCount() > 0)
        reader.jumpToImage(bestFrame);
    QImage best = reader.read();
    // fromRawData does not own the bytes: detach the result from them.
    best.detach();
    return best;
}

} // namespace jem
