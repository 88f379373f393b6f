#include "components/cached_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>

#include <memory>

namespace {

// An icon that asks the style for the real one when it is first drawn. The style
// always has an icon for a standard pixmap (its own when the theme has none), so it is never
// null and telling so needs no look-up.
class DeferredIcon final : public QIconEngine {
public:
    struct Source {
        QPointer<QStyle> style;
        QStyle::StandardPixmap which;
        bool looked = false;
        QIcon icon;
    };
    explicit DeferredIcon(std::shared_ptr<Source> source) : source_(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // Asked by lists laying themselves out; a standard icon comes in every size a list uses.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_->looked ? icon().actualSize(size, mode, state) : size;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIcon(source_); }

private:
    const QIcon& icon() {
        Source& source = *source_;
        if (!source.looked && source.style) {
            source.looked = true;
            // The base style's own answer: the proxy is the one that defers.
            auto* proxy = qobject_cast<QProxyStyle*>(source.style.data());
            QStyle* base = proxy ? proxy->baseStyle() : source.style.data();
            source.icon = base->standardIcon(source.which, nullptr, nullptr);
        }
        return source.icon;
    }

    std::shared_ptr<Source> source_;
};

} // namespace

CachedIconStyle::CachedIconStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QApplication::style()->name())) {}

QIcon CachedIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                    const QWidget* widget) const {
    // An option may ask for another direction or state; only the plain request is kept.
    if (option)
        return QProxyStyle::standardIcon(icon, option, widget);
    if (QIcon::themeName() != theme_) {
        icons_.clear();
        theme_ = QIcon::themeName();
    }
    auto found = icons_.constFind(int(icon));
    if (found == icons_.constEnd()) {
        auto source = std::make_shared<DeferredIcon::Source>();
        source->style = const_cast<CachedIconStyle*>(this);
        source->which = icon;
        found = icons_.insert(int(icon), QIcon(new DeferredIcon(source)));
    }
    return *found;
}
