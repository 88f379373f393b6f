/*
 * Checks the pictures compiled into the program and the writer that produces icon files. Resource
 * files are read through Qt's resource paths, decoded, and compared with the expected sizes, frame
 * counts and opacity at chosen pixels. The animations go through ani::read() first, and each frame
 * it returns is then decoded as an icon by Qt. Icons from iconfiles::writeIco() are likewise read
 * back by Qt's own ICO reader, so the writer is measured against an independent decoder. The
 * resources have to be registered before the first test opens one.
 */
#include "components/ani_reader.h"
#include "icon_files.h"
#include "support/animation_table.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(varnel);
}

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers test for
// emptiness.
QByteArray readResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture worth showing: transparent corners, something drawn in the middle.
void checkTransparentBackground(const QImage& image) {
    // Comes first because a picture that failed to load has no alpha channel, and the check stops
    // here before any pixel is asked for. A failure returns from this helper alone; the calling
    // test goes on but is marked as failed.
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 200;
    // More than a fifth must be nearly opaque: for 32 x 32 that is 1024 / 5 = 204, so at least 205
    // pixels with an alpha above 200.
    QVERIFY2(opaque > image.width() * image.height() / 5, qPrintable(QString::number(opaque)));
}

// Stops at the first picture that cannot be decoded, so a damaged icon gives a shorter list and
// the caller's comparison fails. The sizes are in the order in which the file stores them, and
// that order is compared too.
QList<QSize> icoSizes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ico");
    QList<QSize> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            break;
        sizes.append(image.size());
    }
    return sizes;
}

} // namespace

class ResourcesTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this once before the first test and its data, early enough for every ":/varnel"
    // path.
    void initTestCase() { initResources(); }

    void icons_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("program") << ":/varnel/icons/varnel.ico"
                                 << QList<QSize>{{16, 16}, {32, 32}, {48, 48}};
        QTest::newRow("form2") << ":/varnel/icons/form2.ico" << QList<QSize>{{32, 32}};
        QTest::newRow("form3") << ":/varnel/icons/form3.ico" << QList<QSize>{{16, 16}, {32, 32}};
    }
    void icons() {
        QFETCH(QString, path);
        QFETCH(QList<QSize>, sizes);
        const QByteArray bytes = readResource(path);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(icoSizes(bytes), sizes);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "ico");
        for (int i = 0; i < sizes.size(); ++i) {
            QVERIFY(reader.jumpToImage(i));
            checkTransparentBackground(reader.read());
        }
    }

    void pictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (const char* name :
             {"warning", "socket_plugged", "socket_unplugged", "arrow_right", "arrow_left"})
            QTest::newRow(name) << QString::fromLatin1(name) << QSize(32, 32);
        QTest::newRow("logo") << "logo" << QSize(64, 48);
    }
    void pictures() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // A missing picture gives a null image of size 0 x 0, so the size comparison reports it
        // before any pixel is read.
        const QImage image(QStringLiteral(":/varnel/pictures/%1.png").arg(name));
        QCOMPARE(image.size(), size);
        if (name == QLatin1String("logo")) {
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // rounded corners
            // The middle of the 64 x 48 logo. It is tested at two points instead of by the shared
            // check.
            QCOMPARE(qAlpha(image.pixel(32, 24)), 255);
        } else {
            checkTransparentBackground(image);
        }
    }

    void arrowsAreMirrorImages() {
        const QImage right(QStringLiteral(":/varnel/pictures/arrow_right.png"));
        const QImage left(QStringLiteral(":/varnel/pictures/arrow_left.png"));
        // Compare opacity only: the shadow falls the same way on both.
        int differing = 0;
        // Column x of one arrow is held against column 31 - x of the other. A pixel counts as
        // different when the opacities are more than 64 apart, which ignores small differences in
        // edge smoothing, and fewer than 40 of the 1024 may differ.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                differing +=
                    std::abs(qAlpha(right.pixel(x, y)) - qAlpha(left.pixel(31 - x, y))) > 64;
        QVERIFY2(differing < 40, qPrintable(QString::number(differing)));
        // Mirror symmetry would still hold if the two files were swapped, so fixed points settle
        // which way the right arrow looks: solid at column 27 in the middle row, clear at column
        // 28 near the top.
        QVERIFY(qAlpha(right.pixel(27, 16)) > 200); // the point is on the right
        QCOMPARE(qAlpha(right.pixel(4, 16)) > 200, true);
        QCOMPARE(qAlpha(right.pixel(28, 5)), 0);
    }

    // The shared helper adds the rows; animations() also expects frames and steps columns from it.
    // The argument is the title of the column with the file name.
    void animations_data() { testsupport::addAnimationRows("name"); }
    void animations() {
        QFETCH(QString, name);
        QFETCH(int, frames);
        QFETCH(int, steps);
        const QByteArray bytes =
            readResource(QStringLiteral(":/varnel/animations/%1.ani").arg(name));
        ani::Animation a;
        std::string error;
        QVERIFY2(ani::read(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()), a, &error),
                 error.c_str());
        QCOMPARE(int(a.frames.size()), frames);
        QCOMPARE(int(a.sequence.size()), steps);
        // The sequence and the rates run in parallel, one entry per step. Steps may outnumber
        // frames, since a frame can be shown more than once.
        QCOMPARE(int(a.rates.size()), steps);
        QCOMPARE(a.width, 32u);
        QCOMPARE(a.height, 32u);
        // Every frame is shown at least once, and consecutive frames differ (it animates).
        QList<bool> used(frames, false);
        for (auto s : a.sequence)
            used[int(s)] = true;
        QVERIFY(!used.contains(false));
        QList<QImage> images;
        for (const auto& icon : a.frames) {
            const QImage image = QImage::fromData(
                QByteArray(reinterpret_cast<const char*>(icon.data()), qsizetype(icon.size())),
                "ICO");
            QCOMPARE(image.size(), QSize(32, 32));
            checkTransparentBackground(image);
            images.append(image.convertToFormat(QImage::Format_ARGB32));
        }
        // Neighbours are compared in the order in which the frames are stored, not in the order of
        // the sequence.
        for (int i = 1; i < frames; ++i)
            QVERIFY2(images[i] != images[i - 1], qPrintable(QString::number(i)));
        // A loop lasts between a second and ten: lively, not frantic.
        int total = 0;
        for (auto r : a.rates)
            total += int(r);
        // The rates count sixtieths of a second, so 60 is one second and 600 is ten. Twelve steps
        // of 5 would just reach the lower bound.
        QVERIFY2(total >= 60 && total <= 600, qPrintable(QString::number(total)));
    }

    // The icon writer, read back by Qt pixel for pixel at every size it is asked for.
    void icoWriterReadBack_data() {
        QTest::addColumn<int>("size");
        // Widths such as 1, 24 and 31 are not multiples of 32, so the rows of the format's one-bit
        // mask need padding to four bytes. 255 is the largest size that the format's one-byte
        // width field states directly.
        for (int size : {1, 16, 24, 31, 32, 48, 64, 255})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void icoWriterReadBack() {
        QFETCH(int, size);
        iconfiles::Image image;
        image.width = image.height = size;
        // Every third diagonal is transparent. The rest takes a colour that depends on x and y
        // differently, for example 0xFF010203 at (1, 0) but 0xFF030201 at (0, 1), so swapped axes
        // or flipped rows cannot pass unnoticed. At size 1 the single pixel is transparent.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.pixels.push_back((x + y) % 3 == 0
                                           ? 0u
                                           : 0xFF000000u |
                                                 unsigned(x * 0x010203 + y * 0x030201) % 0xFFFFFF);
        // A second picture makes the writer lay out more than one directory entry and a second
        // data offset; icoSizes() has to find both.
        iconfiles::Image small;
        small.width = small.height = 8;
        small.pixels.assign(64, 0xFF00FF00u);
        const auto bytes = iconfiles::writeIco({image, small});
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QCOMPARE(icoSizes(data), (QList<QSize>{{size, size}, {8, 8}}));
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, "ico");
        const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The pixels are stored row by row from the top, the same orientation that QImage
                // uses.
                const QRgb want = image.pixels[std::size_t(y * size + x)];
                const QRgb got = back.pixel(x, y);
                // The colour under a fully transparent pixel carries no meaning, so just its alpha
                // is compared.
                if (qAlpha(want) == 0)
                    QCOMPARE(qAlpha(got), 0);
                else
                    QCOMPARE(got, want);
            }
    }
};

QTEST_GUILESS_MAIN(ResourcesTest)
#include "tst_resources.moc"
