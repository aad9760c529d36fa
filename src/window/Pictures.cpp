/*
 * Decodes a narrow set of PNG files by hand and leaves the rest to Qt. ReadPngPicture hands the
 * whole file to Decode, which walks the chunks, unpacks the joined pixel data, has Unfilter
 * restore the rows in place and copies them into a QImage. A null image is the sign to turn to
 * Qt's reader, so Decode has to give up on whatever it does not handle as that reader would.
 */
#include "window/Pictures.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace window {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureSize = 8;
constexpr int kRgba = 6;    // colour type: 8-bit RGBA, 4 bytes a pixel
constexpr int kPalette = 3; // colour type: an 8-bit index into a palette

// Reads four bytes, most significant first: 00 00 01 02 gives 258. Going through unsigned char
// keeps bytes from 0x80 up from being sign-extended. The caller checks that four bytes are there.
std::uint32_t BigEndian32(const char* at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Predicts a byte from the neighbour nearest to left + up - upLeft. For 10, 20 and 12 the estimate
// is 18, the distances are 8, 2 and 6, and up wins. Ties go to left, then up, an order the PNG
// format fixes.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return left;
    }
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the rows' filters in place; false if a row names no known filter.
bool Unfilter(unsigned char* data, int width, int height, int bytesPerPixel) {
    const int stride = width * bytesPerPixel;
    const unsigned char* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        // Each row is a filter byte and then stride bytes; Decode checks the total size before the
        // call.
        const unsigned char filter = data[0];
        unsigned char* row = data + 1;
        for (int x = 0; x < stride; ++x) {
            // The filters predict from restored bytes, which is why the work runs left to right
            // and top to bottom. Neighbours outside the picture count as 0.
            const int left = x >= bytesPerPixel ? row[x - bytesPerPixel] : 0;
            const int up = previous != nullptr ? previous[x] : 0;
            const int upLeft = previous != nullptr && x >= bytesPerPixel ? previous[x - bytesPerPixel] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4:
                predicted = Paeth(left, up, upLeft);
                break;
            default:
                return false;
            }
            // The sum wraps at 256, as the format wants: 200 + 100 gives 44.
            row[x] = static_cast<unsigned char>(row[x] + predicted);
        }
        previous = row;
        data += 1 + stride;
    }
    return true;
}

// The picture when the file is a PNG of the kinds decoded here; a null
// image otherwise, for Qt's reader to take.
QImage Decode(const QByteArray& file) {
    if (file.size() < kSignatureSize || std::memcmp(file.constData(), kSignature, kSignatureSize) != 0) {
        return {};
    }
    int width = 0;
    int height = 0;
    int colourType = 0;
    QByteArray palette;
    QByteArray alphas;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
    QByteArray compressed;
    qsizetype at = kSignatureSize;
    bool ended = false;
    while (!ended) {
        // A chunk takes 12 bytes besides its data: length, type and a closing checksum of four
        // each. Once this holds, the subtraction below cannot go negative.
        if (file.size() - at < 12) {
            return {};
        }
        const std::uint32_t length = BigEndian32(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (length > static_cast<std::uint32_t>(file.size() - at - 12)) {
            return {};
        }
        const char* data = file.constData() + at + 8;
        if (type == "IHDR") {
            // 8 bits a channel, RGBA or a palette, the standard compression
            // and filters, no interlacing.
            if (length != 13) {
                return {};
            }
            colourType = data[9];
            if (data[8] != 8 || (colourType != kRgba && colourType != kPalette) || data[10] != 0 ||
                data[11] != 0 || data[12] != 0) {
                return {};
            }
            width = static_cast<int>(BigEndian32(data));
            height = static_cast<int>(BigEndian32(data + 4));
            // A size of 2^31 or more turns negative in the cast and fails here too. The upper
            // limit also keeps the unpacked size within the four bytes written below: at most 4096
            // * 16385 = 67112960.
            if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
                return {};
            }
        } else if (type == "IDAT") {
            // The stream may be split over several IDAT chunks, which make sense only when joined
            // in file order.
            compressed.append(data, length);
        } else if (type == "PLTE" && colourType == kPalette) {
            palette = QByteArray(data, length);
        } else if (type == "tRNS" && colourType == kPalette) {
            alphas = QByteArray(data, length);
        } else if (type == "IEND") {
            ended = true;
        } else if (type == "pHYs") {
            // Qt's reader keeps the resolution when it is given per metre.
            if (length == 9 && data[8] == 1) {
                dotsPerMeterX = static_cast<int>(BigEndian32(data));
                dotsPerMeterY = static_cast<int>(BigEndian32(data + 4));
            }
        } else if (type != "bKGD") {
            return {}; // a chunk that may change what Qt's reader gives
        }
        at += 12 + static_cast<qsizetype>(length);
    }
    const qsizetype colours = palette.size() / 3;
    // A width still 0 means no IHDR came. 768 palette bytes make 256 colours, the most an 8-bit
    // index can reach.
    if (width == 0 || compressed.isEmpty() ||
        (colourType == kPalette &&
         (palette.size() % 3 != 0 || colours == 0 || colours > 256 || alphas.size() > colours))) {
        return {};
    }
    const int bytesPerPixel = colourType == kRgba ? 4 : 1;
    // qUncompress takes a zlib stream after the size it unpacks to.
    const qsizetype rowBytes = 1 + static_cast<qsizetype>(width) * bytesPerPixel;
    const qsizetype size = rowBytes * height;
    QByteArray sized(4, '\0');
    for (int i = 0; i < 4; ++i) {
        sized[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
    }
    QByteArray rows = qUncompress(sized + compressed);
    // A failed unpacking gives an empty array, which the size test catches; the exact match also
    // keeps Unfilter within the buffer.
    if (rows.size() != size ||
        !Unfilter(reinterpret_cast<unsigned char*>(rows.data()), width, height, bytesPerPixel)) {
        return {};
    }
    QImage image(width, height, colourType == kRgba ? QImage::Format_ARGB32 : QImage::Format_Indexed8);
    if (image.isNull()) {
        return {};
    }
    const auto* pixels = reinterpret_cast<const unsigned char*>(rows.constData());
    if (colourType == kRgba) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* from = pixels + y * rowBytes + 1;
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, from += 4) {
                to[x] = qRgba(from[0], from[1], from[2], from[3]);
            }
        }
    } else {
        // Colours past the transparencies given are opaque.
        const auto* entries = reinterpret_cast<const unsigned char*>(palette.constData());
        QList<QRgb> table(colours);
        for (qsizetype i = 0; i < colours; ++i) {
            const int alpha = i < alphas.size() ? static_cast<unsigned char>(alphas[i]) : 0xFF;
            table[i] = qRgba(entries[3 * i], entries[3 * i + 1], entries[3 * i + 2], alpha);
        }
        image.setColorTable(table);
        for (int y = 0; y < height; ++y) {
            const unsigned char* from = pixels + y * rowBytes + 1;
            for (int x = 0; x < width; ++x) {
                if (from[x] >= colours) {
                    return {}; // an index past the palette: Qt's reader decides
                }
            }
            // QImage pads each line to a multiple of 4 bytes, so a 5 pixel line takes 8 and the
            // rows have to be copied one at a time.
            std::memcpy(image.scanLine(y), from, static_cast<std::size_t>(width));
        }
    }
    // As Qt's reader, a resolution of 0 leaves the default.
    if (dotsPerMeterX > 0) {
        image.setDotsPerMeterX(dotsPerMeterX);
    }
    if (dotsPerMeterY > 0) {
        image.setDotsPerMeterY(dotsPerMeterY);
    }
    return image;
}

} // namespace

QImage ReadPngPicture(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QImage image = Decode(file.readAll());
        if (!image.isNull()) {
            return image;
        }
    }
    // Reached also when the file did not open; read() then gives the null image. With detection
    // off, only the named format is tried.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace window
