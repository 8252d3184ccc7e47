// The clipboard's conversions: the server's data as the client reads it (DIB and DIBv5
// bitmaps, "HTML Format", Unicode and 8-bit text), and the desktop's clipboard as it goes to the
// server and comes back. First byte: which; the rest is the data.
//   0, 1  a bitmap (CF_DIB, CF_DIBV5): a decoded bitmap is whole, comes back unchanged through
//         both encodings, and Qt's image of it has its pixels
//   2     "HTML Format": the fragment is a part of the data; any fragment comes back from its
//         own encoding
//   3, 4  CF_UNICODETEXT, CF_TEXT: text without NUL characters; Unicode text comes back from its
//         own encoding
//   5     the desktop's text, HTML and a picture made of the data, each in the formats the client
//         announces for it, encoded for the server and read back: unchanged
#include "ClipboardConversions.h"
#include "ClipboardFormats.h"
#include "DibImage.h"

#include <QCoreApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

namespace cb = jem::clipboard;
namespace rdp = jem::rdp;

constexpr int kMaxPngPixels = 4096; // PNG encoding is slow: only small pictures take that road

void check(bool ok) {
    if (!ok)
        std::abort();
}

QByteArray bytesOf(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool samePixels(const QImage& image, const cb::Pixels& p) {
    if (image.width() != p.width || image.height() != p.height)
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < p.height; ++y)
        if (std::memcmp(argb.constScanLine(y),
                        p.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width),
                        static_cast<size_t>(p.width) * 4) != 0)
            return false;
    return true;
}

void bitmap(std::string_view data, uint32_t formatId) {
    const auto p = cb::DecodeDib(data);
    const QVariant image = rdp::DecodeFromServer(formatId, "application/x-qt-image", bytesOf(data));
    if (!p) {
        check(!image.isValid());
        return;
    }
    check(p->width > 0 && p->height > 0 &&
          p->argb.size() == static_cast<size_t>(p->width) * static_cast<size_t>(p->height));
    for (const std::string& again : {cb::EncodeDib(*p), cb::EncodeDibV5(*p)}) {
        const auto back = cb::DecodeDib(again);
        check(back && *back == *p);
    }
    check(image.isValid() && samePixels(qvariant_cast<QImage>(image), *p));
    if (static_cast<int64_t>(p->width) * p->height <= kMaxPngPixels) {
        const QVariant png = rdp::DecodeFromServer(formatId, "image/png", bytesOf(data));
        check(png.isValid() && samePixels(QImage::fromData(png.toByteArray(), "PNG"), *p));
    }
}

void html(std::string_view data) {
    const auto fragment = cb::DecodeHtmlFormat(data);
    const std::string_view text = data.substr(0, std::min(data.size(), data.find('\0')));
    if (fragment)
        check(text.find(*fragment) != std::string_view::npos);
    const QVariant shown = rdp::DecodeFromServer(0xC0FF, "text/html", bytesOf(data));
    check(shown.isValid() == fragment.has_value());
    const auto back = cb::DecodeHtmlFormat(cb::EncodeHtmlFormat(text));
    check(back && *back == text);
}

void text(std::string_view data, bool unicode) {
    const std::u16string decoded = unicode ? cb::DecodeUnicodeText(data) : cb::DecodeAnsiText(data);
    check(decoded.find(u'\0') == std::u16string::npos);
    check(decoded.size() <= (unicode ? data.size() / 2 : data.size()));
    const QVariant shown = rdp::DecodeFromServer(unicode ? cb::kFormatUnicodeText : cb::kFormatText,
                                                 "text/plain", bytesOf(data));
    check(shown.toString() == QString::fromStdU16String(decoded));
    if (unicode)
        check(cb::DecodeUnicodeText(cb::EncodeUnicodeText(decoded)) == decoded);
}

// The formats announced for `mime`, each encoded for the server and read back as the server's.
void localRoundTrip(const QMimeData& mime, const QString& text, const QString& html, const QImage& picture) {
    for (const rdp::ClipboardFormat& format : rdp::LocalFormats(mime)) {
        const auto encoded = rdp::EncodeForServer(rdp::TakeLocalData(mime, format.id));
        if (!encoded) { // only an empty text has nothing to send
            check(format.id == cb::kFormatUnicodeText ? text.isEmpty()
                                                      : format.id == cb::kClientHtmlFormat && html.isEmpty());
            continue;
        }
        if (format.id == cb::kFormatUnicodeText) {
            check(rdp::DecodeFromServer(format.id, "text/plain", *encoded).toString() ==
                  text.left(text.indexOf(QChar(0))));
        } else if (format.id == cb::kClientHtmlFormat) {
            check(rdp::DecodeFromServer(format.id, "text/html", *encoded).toString() == html);
        } else {
            const QImage back =
                qvariant_cast<QImage>(rdp::DecodeFromServer(format.id, "application/x-qt-image", *encoded));
            QImage wanted = picture.convertToFormat(QImage::Format_ARGB32);
            bool anyAlpha = false;
            for (int y = 0; y < wanted.height(); ++y)
                for (int x = 0; x < wanted.width(); ++x)
                    anyAlpha = anyAlpha || qAlpha(wanted.pixel(x, y)) != 0;
            if (!anyAlpha) // a bitmap without any alpha is read as opaque
                for (int y = 0; y < wanted.height(); ++y)
                    for (int x = 0; x < wanted.width(); ++x)
                        wanted.setPixel(x, y, wanted.pixel(x, y) | 0xFF000000);
            check(back.convertToFormat(QImage::Format_ARGB32) == wanted);
        }
    }
}

void local(std::string_view data) {
    if (data.empty())
        return;
    QMimeData mime;
    const QString text = QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
    QString html = text;
    html.remove(QChar(0)); // a page ends at its first NUL on the way
    mime.setText(text);
    mime.setHtml(html);
    // A picture of the data: up to 16 pixels a row, 4 bytes a pixel.
    const int pixels = static_cast<int>(data.size() / 4);
    QImage picture;
    if (pixels > 0) {
        const int width = std::min(pixels, 1 + static_cast<uint8_t>(data[0]) % 16);
        const int height = pixels / width;
        picture = QImage(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.scanLine(y),
                        data.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                        static_cast<size_t>(width) * 4);
        mime.setImageData(picture);
    }
    localRoundTrip(mime, text, html, picture);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv); // Qt's image formats (PNG)
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        bitmap(rest, cb::kFormatDib);
        break;
    case 1:
        bitmap(rest, cb::kFormatDibV5);
        break;
    case 2:
        html(rest);
        break;
    case 3:
        text(rest, true);
        break;
    case 4:
        text(rest, false);
        break;
    default:
        local(rest);
        break;
    }
    return 0;
}
