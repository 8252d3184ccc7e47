/*
 * Translates clipboard contents between Qt's MIME data and the formats of the clipboard channel.
 * Towards the server, LocalFormats lists what can be announced, TakeLocalData picks out the data
 * for one requested format, and EncodeForServer turns that into bytes. Towards the desktop,
 * OfferedTypes maps the server's list to MIME types with candidate format ids, and
 * DecodeFromServer converts the bytes received for one of them. Images pass through cb::Pixels
 * both ways. The functions share no state; LocalData carries everything from the taking step to
 * the encoding step.
 */
#include "ClipboardConversions.h"

#include "ClipboardFormats.h"
#include "DibImage.h"

#include <QBuffer>
#include <QMimeData>
#include <algorithm>
#include <cstring>

namespace jem::rdp {

namespace cb = jem::clipboard;

namespace {

constexpr char kQtImage[] = "application/x-qt-image";
constexpr char kPng[] = "image/png";

bool isImageFormat(uint32_t id) {
    return id == cb::kFormatDib || id == cb::kFormatDibV5;
}

// Also accepts sources that offer only encoded image bytes under an image type, without a ready
// QImage.
bool hasImage(const QMimeData& data) {
    if (data.hasImage())
        return true;
    for (const QString& type : data.formats())
        if (type.startsWith("image/"))
            return true;
    return false;
}

// Converts to 32-bit ARGB first, so four bytes per pixel holds for whatever format came in. Rows
// are packed without gaps: for a 3x2 image the vector has 6 values, and row 1 is copied as 12
// bytes to index 3.
cb::Pixels pixelsOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    cb::Pixels p;
    p.width = argb.width();
    p.height = argb.height();
    p.argb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width), argb.constScanLine(y),
                    static_cast<size_t>(p.width) * 4);
    return p;
}

QImage imageOf(const cb::Pixels& p) {
    QImage image(p.width, p.height, QImage::Format_ARGB32);
    // Qt gives a null image for unusable dimensions or when memory runs out; writing its scan
    // lines would then be invalid. The copy below relies on p.argb holding width times height
    // values.
    if (image.isNull())
        return {};
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width),
                    static_cast<size_t>(p.width) * 4);
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed save returns an empty array, dropping whatever was already written to the buffer.
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

} // namespace

std::vector<ClipboardFormat> LocalFormats(const QMimeData& data) {
    std::vector<ClipboardFormat> formats;
    if (data.hasText())
        formats.push_back({cb::kFormatUnicodeText, {}});
    // The HTML format goes out with both number and name. The server's later request carries this
    // number, and TakeLocalData and EncodeForServer compare against it.
    if (data.hasHtml())
        formats.push_back({cb::kClientHtmlFormat, cb::kHtmlFormatName});
    if (hasImage(data)) {
        formats.push_back({cb::kFormatDibV5, {}});
        formats.push_back({cb::kFormatDib, {}});
    }
    return formats;
}

std::vector<OfferedType> OfferedTypes(const std::vector<ClipboardFormat>& server) {
    // Keeps the order of `best`, not the server's: a server listing ANSI text before Unicode text
    // still gives Unicode first, and a format it did not list is left out.
    auto listed = [&](std::initializer_list<uint32_t> best) {
        std::vector<uint32_t> ids;
        for (uint32_t id : best)
            if (std::any_of(server.begin(), server.end(), [id](const ClipboardFormat& f) { return f.id == id; }))
                ids.push_back(id);
        return ids;
    };
    std::vector<OfferedType> offered;
    if (auto text = listed({cb::kFormatUnicodeText, cb::kFormatText}); !text.empty())
        offered.push_back({"text/plain", std::move(text)});
    // HTML is found by name, and the id kept is the one the server gave it, since that is what a
    // request must name. Only the first match is used.
    for (const ClipboardFormat& f : server)
        if (f.name == cb::kHtmlFormatName) {
            offered.push_back({"text/html", {f.id}});
            break;
        }
    // The V5 header carries alpha; servers synthesize one from the other.
    if (auto image = listed({cb::kFormatDibV5, cb::kFormatDib}); !image.empty()) {
        // The first entry copies the ids and the second moves them; the other way round, the first
        // would be left with an emptied list.
        offered.push_back({kQtImage, image});
        offered.push_back({kPng, std::move(image)});
    }
    return offered;
}

// Fills only the field the requested format needs. When the clipboard no longer has that data, or
// the id is unknown, the fields stay null and EncodeForServer returns nothing.
LocalData TakeLocalData(const QMimeData& data, uint32_t formatId) {
    LocalData local;
    local.formatId = formatId;
    if (formatId == cb::kFormatUnicodeText && data.hasText())
        local.text = data.text();
    else if (formatId == cb::kClientHtmlFormat && data.hasHtml())
        local.text = data.html();
    else if (isImageFormat(formatId)) {
        // The encoded bytes are a cheap copy; decoding them waits for the conversion thread.
        if (data.hasFormat(kPng))
            local.png = data.data(kPng);
        // The QImage is a fallback for when there are no PNG bytes, so at most one of the two is
        // filled.
        if (local.png.isEmpty() && data.hasImage())
            local.image = qvariant_cast<QImage>(data.imageData());
    }
    return local;
}

// Tests text for null, not for empty: a text that is empty but not null is still encoded, while a
// field that was not filled gives nothing.
std::optional<QByteArray> EncodeForServer(const LocalData& local) {
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    if (local.formatId == cb::kFormatUnicodeText && !local.text.isNull())
        return bytes(cb::EncodeUnicodeText(local.text.toStdU16String()));
    if (local.formatId == cb::kClientHtmlFormat && !local.text.isNull())
        return bytes(cb::EncodeHtmlFormat(local.text.toStdString()));
    if (isImageFormat(local.formatId)) {
        // PNG bytes that do not decode give a null image and so no answer.
        const QImage image = local.png.isEmpty() ? local.image : QImage::fromData(local.png, "PNG");
        if (image.isNull())
            return std::nullopt;
        return EncodeDibImage(image, local.formatId == cb::kFormatDibV5);
    }
    return std::nullopt;
}

// The format id matters only for text, where it selects the ANSI or the Unicode decoder. A MIME
// type other than the two text types is treated as an image, and both DIB variants go through the
// same decoder.
QVariant DecodeFromServer(uint32_t formatId, const QString& mimeType, const QByteArray& data) {
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    if (mimeType == "text/plain") {
        const std::u16string text =
            formatId == cb::kFormatText ? cb::DecodeAnsiText(bytes) : cb::DecodeUnicodeText(bytes);
        return QString::fromStdU16String(text);
    }
    if (mimeType == "text/html") {
        // Only the fragment is handed on; without one, the result is an invalid QVariant.
        const auto fragment = cb::DecodeHtmlFormat(bytes);
        return fragment ? QVariant(QString::fromStdString(*fragment)) : QVariant();
    }
    const QImage image = DecodeDibImage(data);
    if (image.isNull())
        return {};
    if (mimeType == kPng)
        return pngOf(image);
    return image;
}

// Both variants start from the same ARGB pixels; v5 only selects the encoder. EncodeForServer
// rejects null images before coming here.
QByteArray EncodeDibImage(const QImage& image, bool v5) {
    const cb::Pixels p = pixelsOf(image);
    const std::string dib = v5 ? cb::EncodeDibV5(p) : cb::EncodeDib(p);
    return QByteArray(dib.data(), static_cast<qsizetype>(dib.size()));
}

// The result is null both when the bytes do not decode and when no QImage of that size can be
// created, so callers need a single check.
QImage DecodeDibImage(const QByteArray& dib) {
    const auto p = cb::DecodeDib(std::string_view(dib.constData(), static_cast<size_t>(dib.size())));
    return p ? imageOf(*p) : QImage();
}

} // namespace jem::rdp
