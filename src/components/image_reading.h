#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Images read by the reader of their format alone. Told nothing (QPixmap from a name) or only
// a format hint (QImage::fromData), Qt's image reader loads every image-format plugin to ask
// each whether it reads the data, which costs more than the rest of a window's start-up.
QImage readImage(const QByteArray& bytes, const char* format);
// The format is the name's suffix.
QImage readImageFile(const QString& path);
