// The PNG pictures the window reads at start: each as Qt's own reader gives
// it, pixel for pixel, whether decoded here or handed on to Qt.
#include "window/Pictures.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Compares window::ReadPngPicture with QImageReader on the same path, taking Qt's result as the
// truth. The pictures come from compiled-in resources and from files written to a temporary folder
// out of a generated noise image; damaged or missing files have to give a null image instead. The
// resources must be registered before their paths can be read, and the function for it stands
// outside the namespaces because Q_INIT_RESOURCE does not work inside one.
static void InitWindowResources() {
    Q_INIT_RESOURCE(window);
}

namespace windowtest {
namespace {

QImage QtReads(const QString& path) {
    QImageReader reader(path, "png");
    // Keeps the reader to the PNG format named above instead of letting it choose one by content.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void ExpectAsQtReads(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    const QImage expected = QtReads(path);
    // Two null images would compare equal, so a picture Qt cannot read must fail here. The assert
    // leaves only this function, and the caller goes on to its next picture.
    ASSERT_FALSE(expected.isNull());
    const QImage image = window::ReadPngPicture(path);
    EXPECT_EQ(image.format(), expected.format());
    EXPECT_EQ(image.size(), expected.size());
    // The image comparison below does not look at the resolution, so it is checked apart.
    EXPECT_EQ(image.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(image.dotsPerMeterY(), expected.dotsPerMeterY());
    EXPECT_TRUE(image == expected);
}

// Noise over gradients, with every kind of alpha: the PNG writer filters
// such rows in all its ways.
QImage BusyPicture(QImage::Format format) {
    QImage image(97, 61, format);
    std::uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A fixed seed and wrapping 32-bit arithmetic give the same picture on every run. Bits
            // 16 to 21 become noise from 0 to 63: the first step gives 3554416254, hence noise 28
            // and the colour (28, 0, 28) at (0, 0).
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 0x3F);
            // The column test comes first, so column 7 is transparent even on row 5. Alpha is 0 at
            // (7, 5), 255 at (1, 5) and 1 * 3 + 1 = 4 at (1, 1).
            image.setPixelColor(x, y, QColor((x * 5 + noise) % 256, (y * 4) % 256, (x * y + noise) % 256,
                                             (x % 7 == 0) ? 0 : (y % 5 == 0 ? 255 : (x * 3 + y) % 256)));
        }
    }
    return image;
}

TEST(PicturesTest, TheWindowsPicturesReadAsQtReadsThem) {
    InitWindowResources();
    for (const char* path : {":/window/BattleLogViewer-16.png", ":/window/BattleLogViewer-32.png",
                             ":/window/BattleLogViewer-64.png", ":/window/ListPointer.png",
                             ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-8.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-32.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-v-5.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-v-10.png",
                             ":/qt-project.org/styles/commonstyle/images/toolbar-ext-v-20.png"}) {
        // A path that this build's resources lack is passed over, so the pictures of Qt's own
        // style need not be there.
        if (QFile::exists(QString::fromLatin1(path))) {
            ExpectAsQtReads(QString::fromLatin1(path));
        }
    }
}

TEST(PicturesTest, FilesOfEveryKindReadAsQtReadsThem) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QImage image;
        int compression; // 0: none, up to 9
    };
    // The same noise goes through different colour layouts and compression levels. The single
    // pixel is taken from (3, 3), where alpha is 3 * 3 + 3 = 12, so it is neither clear nor
    // opaque.
    const Case cases[] = {
        {"rgba", BusyPicture(QImage::Format_ARGB32), 9},
        {"rgba-stored", BusyPicture(QImage::Format_ARGB32), 0},
        {"rgb", BusyPicture(QImage::Format_RGB32), 9},            // Qt's reader reads it
        {"grey", BusyPicture(QImage::Format_Grayscale8), 9},      // so too
        {"palette", BusyPicture(QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8), 9},
        {"opaque-palette", BusyPicture(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8), 9},
        {"one-pixel", BusyPicture(QImage::Format_ARGB32).copy(3, 3, 1, 1), 9},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        QImageWriter writer(path, "png");
        writer.setCompression(c.compression);
        ASSERT_TRUE(writer.write(c.image)) << c.name;
        ExpectAsQtReads(path);
    }
    // A picture with text in it: Qt's reader keeps the text, so it reads it.
    const QString withText = folder.filePath(QStringLiteral("text.png"));
    QImage texted = BusyPicture(QImage::Format_ARGB32);
    texted.setText(QStringLiteral("Title"), QStringLiteral("Battle"));
    ASSERT_TRUE(texted.save(withText, "PNG"));
    ExpectAsQtReads(withText);
    // Image equality takes no account of text, so the title needs its own check.
    EXPECT_EQ(window::ReadPngPicture(withText).text(QStringLiteral("Title")), QStringLiteral("Battle"));
}

TEST(PicturesTest, AFileThatIsNoPictureGivesANullImage) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(BusyPicture(QImage::Format_ARGB32).save(&buffer, "PNG"));
    }
    // The third entry keeps its length: bytes 40 to 239 are replaced and the rest stays. The PNG
    // signature and header chunk, 8 + 25 = 33 bytes, remain whole, so the damage is met only after
    // the header.
    const QByteArray broken[] = {
        QByteArray("not a picture at all"),
        png.left(png.size() / 2),                         // cut off
        png.left(40) + QByteArray(200, '\x7F') + png.mid(240), // its pixels overwritten
    };
    int i = 0;
    for (const QByteArray& bytes : broken) {
        const QString path = folder.filePath(QStringLiteral("broken-%1.png").arg(i++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes to disk; otherwise the reader could meet an empty file and
        // give null for the wrong reason.
        file.close();
        SCOPED_TRACE(i);
        EXPECT_TRUE(window::ReadPngPicture(path).isNull());
    }
    EXPECT_TRUE(window::ReadPngPicture(folder.filePath(QStringLiteral("missing.png"))).isNull());
}

} // namespace
} // namespace windowtest
