#pragma once

#include <QPushButton>
#include <QString>

// A push button whose icon is a picture (a file or a resource) read by the reader of its format
// alone (see image_reading.h): an icon set from a name has its format found by asking every
// image-format plugin.
class PictureButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
public:
    explicit PictureButton(QWidget* parent = nullptr);

    QString picture() const { return picture_; }
    // An unreadable picture leaves the button without an icon.
    void setPicture(const QString& path);

private:
    QString picture_;
};
