/*
 * Decodes an image with the reader of one named format, with detection by content turned off; data
 * that reader cannot decode gives a null QImage.
 */
#include "components/image_reading.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

QImage readImage(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage readImageFile(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
