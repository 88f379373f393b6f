/*
 * Decodes the picture as soon as it is set; a null image sets an empty icon, which removes the
 * previous one.
 */
#include "components/picture_button.h"

#include "components/image_reading.h"

#include <QIcon>
#include <QPixmap>

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {}

void PictureButton::setPicture(const QString& path) {
    picture_ = path;
    const QImage image = readImageFile(path);
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}
