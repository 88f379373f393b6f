#pragma once

#include <QLabel>
#include <QString>

// A label that shows a picture (a file or a resource), read by the reader of its format (the
// name's suffix) alone. A QLabel's pixmap read from a name is recognised by content: the reader
// then loads every image-format plugin to ask each whether it knows the data, which costs more
// than the rest of a window's start-up.
class PictureLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
public:
    explicit PictureLabel(QWidget* parent = nullptr);

    QString picture() const { return picture_; }
    // An unreadable picture leaves the label empty.
    void setPicture(const QString& path);

private:
    QString picture_;
};
