#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The application's style with its standard icons (folder, drive, message-box icons) looked up
// once each, and only when first drawn. A style that takes them from the desktop's icon theme
// searches every folder of the theme for each request (thousands of file look-ups for a theme
// without the icon), and the drive and folder lists ask for theirs on every fill, long before
// the transfer page is shown. The icons are looked up again after the icon theme changes.
class CachedIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps `base` (owned), or a new instance of the application's current style when null.
    explicit CachedIconStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    mutable QHash<int, QIcon> icons_;
    mutable QString theme_;
};
