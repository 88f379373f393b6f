/*
 * Decodes the picture as soon as it is set, replacing the pixmap shown before.
 */
#include "components/picture_label.h"

#include "components/image_reading.h"

#include <QPixmap>

PictureLabel::PictureLabel(QWidget* parent) : QLabel(parent) {}

void PictureLabel::setPicture(const QString& path) {
    picture_ = path;
    setPixmap(QPixmap::fromImage(readImageFile(path)));
}
