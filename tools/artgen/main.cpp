// Renders the program's artwork and writes the icon, animated-icon and PNG files that
// src/resources embeds.
//
//   varnel_artgen <output folder> [--sheet <file.png>] [--hicolor <folder>]
//
// --sheet also writes a contact sheet of every picture and frame, at their real size and
// enlarged, for checking the artwork by eye. --hicolor also writes the program icon as the
// desktop's theme icons, <folder>/<N>x<N>/apps/varnel.png for N from 16 to 256.

#include "artwork.h"
#include "icon_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Draws in the design's own coordinates and lets the painter scale them to the wanted size: a 32 x
// 32 design rendered at 48 x 48 is scaled by 1.5. design must not have a zero side, as both are
// divisors.
QImage render(const artwork::Draw& draw, QSize design, QSize size) {
    // QPainter blends in premultiplied form; the conversion on return gives the straight alpha
    // that the icon writer expects.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(qreal(size.width()) / design.width(), qreal(size.height()) / design.height());
    draw(painter);
    // The painter has to let go of the image before it is read and converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Expects 32-bit pixels with straight alpha, as render returns them, because each scan line is
// read as QRgb (0xAARRGGBB) without looking at the format.
iconfiles::Image toIconImage(const QImage& image) {
    iconfiles::Image out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.reserve(std::size_t(out.width * out.height));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            out.pixels.push_back(row[x]);
    }
    return out;
}

// Creates missing parent folders first. A folder that could not be made shows up as a failed open,
// and a short write also counts as failure.
bool writeFile(const QString& path, const iconfiles::Bytes& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
           qint64(bytes.size());
}

// Contact sheet: one row per picture or animation, each image at real size and at 4x.
class Sheet {
public:
    // Rows come into being on demand, so a row number past the end also adds the empty rows before
    // it.
    void add(int row, const QImage& image) {
        while (rows_.size() <= row)
            rows_.append(QList<QImage>());
        rows_[row].append(image);
    }
    // Runs through the rows twice, first to find the sheet's size and then to paint. Both passes
    // must use the same steps, or pictures would fall outside the sheet.
    bool save(const QString& path) const {
        int width = 0, height = 8;
        for (const auto& row : rows_) {
            int x = 8, h = 0;
            for (const QImage& image : row) {
                // One image takes its own width, a gap of 4, the copy at four times the width and
                // a gap of 8: a 32 pixel image advances x by 172.
                x += image.width() * 5 + 12;
                h = std::max(h, image.height() * 4);
            }
            width = std::max(width, x);
            height += h + 8;
        }
        QImage sheet(width, height, QImage::Format_ARGB32);
        sheet.fill(QColor(192, 192, 192));
        QPainter p(&sheet);
        int y = 8;
        for (const auto& row : rows_) {
            int x = 8, h = 0;
            for (const QImage& image : row) {
                // No smoothing hint is set on this painter, so the enlarged copy shows the single
                // pixels as blocks.
                p.drawImage(x, y, image);
                p.drawImage(QRect(x + image.width() + 4, y, image.width() * 4, image.height() * 4),
                            image);
                x += image.width() * 5 + 12;
                h = std::max(h, image.height() * 4);
            }
            y += h + 8;
        }
        p.end();
        QDir().mkpath(QFileInfo(path).path());
        return sheet.save(path);
    }

private:
    QList<QList<QImage>> rows_;
};

// The program icon for menus and launchers. The drawing is vector code, so every size is drawn
// afresh rather than scaled from a bitmap; 16 px keeps its own simplified drawing.
bool writeThemeIcons(const artwork::Picture& picture, const QString& folder) {
    bool ok = true;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QSize square(size, size);
        // draw16 is drawn in a 16 x 16 design of its own, so design and target size are the same
        // there. Without a draw16 the general drawing is scaled down.
        const QImage image = size == 16 && picture.draw16
                                 ? render(picture.draw16, square, square)
                                 : render(picture.draw, picture.designSize, square);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        // ok stands last so that a failure at one size does not stop the remaining sizes from
        // being written.
        ok = QDir().mkpath(dir) && image.save(dir + QStringLiteral("/varnel.png"), "PNG") && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Must happen before QGuiApplication is constructed, since that is when the platform plugin is
    // chosen. A value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display needed to draw into images
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: varnel_artgen <output folder> [--sheet <file.png>]\n");
        return 2;
    }
    const QDir out(args.at(1));
    // Index 0 is the program's name, so only a position above 0 is a match; -1 means absent. An
    // option without a following argument leaves its path empty and is treated as not given.
    const int sheetAt = args.indexOf(QStringLiteral("--sheet"));
    const QString sheetPath =
        sheetAt > 0 && sheetAt + 1 < args.size() ? args.at(sheetAt + 1) : QString();
    const int hicolorAt = args.indexOf(QStringLiteral("--hicolor"));
    const QString hicolorPath =
        hicolorAt > 0 && hicolorAt + 1 < args.size() ? args.at(hicolorAt + 1) : QString();
    Sheet sheet;
    // Shared by both loops below and raised once per picture or animation, so each one gets a row
    // of its own on the sheet.
    int row = 0;
    bool ok = true;

    for (const artwork::Picture& picture : artwork::pictures()) {
        const QString path = out.filePath(picture.file);
        if (picture.file.endsWith(QLatin1String(".ico"))) {
            std::vector<iconfiles::Image> images;
            for (QSize size : picture.sizes) {
                // Same choice as in writeThemeIcons: the simplified drawing only at exactly 16 x
                // 16, and only where the picture has one.
                const bool small = size == QSize(16, 16) && picture.draw16;
                const QImage image = small ? render(picture.draw16, size, size)
                                           : render(picture.draw, picture.designSize, size);
                images.push_back(toIconImage(image));
                sheet.add(row, image);
            }
            ok = writeFile(path, iconfiles::writeIco(images)) && ok;
            // Only the program's own icon is also written as theme icons, and only when a folder
            // was asked for.
            if (picture.file == QLatin1String("icons/varnel.ico") && !hicolorPath.isEmpty())
                ok = writeThemeIcons(picture, hicolorPath) && ok;
        } else {
            // Pictures other than icons are written at one size, the first in their list, which
            // therefore must not be empty.
            const QImage image = render(picture.draw, picture.designSize, picture.sizes.front());
            QDir().mkpath(QFileInfo(path).path());
            ok = image.save(path, "PNG") && ok;
            sheet.add(row, image);
        }
        ++row;
    }

    for (const artwork::Animation& animation : artwork::animations()) {
        iconfiles::AnimationFile file;
        for (int frame = 0; frame < animation.frameCount; ++frame) {
            // animation.draw also needs the frame number, so the lambda binds it to fit the
            // one-argument form that render calls. It is used up before render returns, which
            // makes capturing by reference sound.
            const QImage image = render([&](QPainter& p) { animation.draw(p, frame); },
                                        QSize(32, 32), QSize(32, 32));
            // Each frame becomes a complete icon file with a single image, the form that writeAni
            // embeds.
            file.frames.push_back(iconfiles::writeIco({toIconImage(image)}));
            sheet.add(row, image);
        }
        file.sequence.assign(animation.sequence.begin(), animation.sequence.end());
        file.rates.assign(animation.rates.begin(), animation.rates.end());
        ok = writeFile(out.filePath(animation.file), iconfiles::writeAni(file)) && ok;
        ++row;
    }

    // Saved last, once both loops have added their rows.
    if (!sheetPath.isEmpty())
        ok = sheet.save(sheetPath) && ok;
    // Failures were only gathered up to here, so whatever could be written is in place even when
    // the exit code is 1. Wrong usage gives 2.
    if (!ok) {
        std::fprintf(stderr, "varnel_artgen: could not write every file below %s\n",
                     qPrintable(out.path()));
        return 1;
    }
    return 0;
}
