#include "TAppListItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace jem {

namespace {

// Nearest to the pixels the view shows, the larger on a tie, the first of equals.
bool suitsBetter(int width, int bestWidth, int wanted) {
    auto distance = [wanted](int w) { return std::abs(w - wanted); };
    return bestWidth < 0 || distance(width) < distance(bestWidth) ||
           (distance(width) == distance(bestWidth) && width > bestWidth);
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                         << 8);
}

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(le16(b, at)) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

struct IconEntry {
    int width = 0;
    int height = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The chosen entry of a well-formed icon directory whose entries all lie inside the file;
// false for anything else, which the general reader then judges.
bool chooseEntry(const std::string& bytes, int wanted, IconEntry& chosen) {
    if (bytes.size() < 6 || le16(bytes, 0) != 0 || le16(bytes, 2) != 1)
        return false;
    const size_t count = le16(bytes, 4);
    if (count == 0 || bytes.size() < 6 + 16 * count)
        return false;
    int bestWidth = -1;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + 16 * i;
        IconEntry entry;
        entry.width = static_cast<unsigned char>(bytes[at]) ? static_cast<unsigned char>(bytes[at]) : 256;
        entry.height =
            static_cast<unsigned char>(bytes[at + 1]) ? static_cast<unsigned char>(bytes[at + 1]) : 256;
        entry.size = le32(bytes, at + 8);
        entry.offset = le32(bytes, at + 12);
        if (static_cast<uint64_t>(entry.offset) + entry.size > bytes.size())
            return false;
        if (suitsBetter(entry.width, bestWidth, wanted)) {
            chosen = entry;
            bestWidth = entry.width;
        }
    }
    return true;
}

// The common frame of current icons, an uncompressed 32-bit bitmap whose fourth byte is the
// alpha (the AND mask is then not used), decoded here as the general reader decodes it: a
// catalogue carries thousands of them and the reader's set-up costs more than the pixels.
// A null image for every other kind of frame.
QImage decodeTrueColourFrame(const std::string& bytes, const IconEntry& entry) {
    constexpr size_t headerSize = 40;
    if (entry.size < headerSize)
        return {};
    const size_t at = entry.offset;
    const auto width = static_cast<int32_t>(le32(bytes, at + 4));
    const auto doubleHeight = static_cast<int32_t>(le32(bytes, at + 8));
    if (le32(bytes, at) != headerSize || width != entry.width || doubleHeight != 2 * entry.height ||
        le16(bytes, at + 12) != 1 || le16(bytes, at + 14) != 32 || le32(bytes, at + 16) != 0)
        return {};
    const int height = entry.height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t maskRowBytes = static_cast<size_t>((width + 31) / 32) * 4;
    if (headerSize + (rowBytes + maskRowBytes) * static_cast<size_t>(height) > entry.size)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // Rows are stored bottom-up as B, G, R, A, the little-endian layout of ARGB32.
    const char* rows = bytes.data() + at + headerSize;
    uchar* target = image.bits();
    const auto stride = static_cast<size_t>(image.bytesPerLine());
    for (int y = 0; y < height; ++y)
        std::memcpy(target + stride * static_cast<size_t>(y),
                    rows + rowBytes * static_cast<size_t>(height - 1 - y), rowBytes);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

QImage decodeWithReader(const std::string& bytes, int wanted) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setDecideFormatFromContent(false);
    // An icon file holds several sizes: decode only the one that suits the view best, chosen
    // from the sizes in the icon directory.
    int bestFrame = 0;
    int bestWidth = -1;
    // The directory's count comes from the bytes: no more frames than 16-byte directory
    // entries fit after the 6-byte header, or a few bytes claiming 65535 frames keep the
    // reader seeking for seconds.
    const int frames = std::min<qsizetype>(reader.imageCount(), std::max<qsizetype>(data.size() - 6, 0) / 16);
    for (int frame = 0; frame < frames; ++frame) {
        if (!reader.jumpToImage(frame))
            break;
        int width = reader.size().width();
        if (suitsBetter(width, bestWidth, wanted)) {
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

} // namespace

QImage DecodeIconFile(const std::string& bytes, int devicePixels) {
    IconEntry entry;
    if (chooseEntry(bytes, devicePixels, entry)) {
        QImage image = decodeTrueColourFrame(bytes, entry);
        if (!image.isNull())
            return image;
    }
    return decodeWithReader(bytes, devicePixels);
}

} // namespace jem
