#include "ui/WindowStyle.h"

#include <QIcon>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vantreo {

namespace {

// One of a style's standard icons, read from the style when it is first
// drawn or measured instead of when it is asked for.
class IconOnFirstUse final : public QIconEngine {
public:
    IconOnFirstUse(QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // The style has this icon. Saying so without reading it matters: a
    // button asks whether its icon is null to work out its size.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new IconOnFirstUse(*this); }

protected:
    void virtual_hook(int id, void* data) override {
        // A screen with more than one device pixel per pixel asks for a
        // larger pixmap this way.
        if (id == QIconEngine::ScaledPixmapHook) {
            auto& arg = *static_cast<QIconEngine::ScaledPixmapArgument*>(data);
            arg.pixmap = Icon().pixmap(arg.size / arg.scale, arg.scale, arg.mode, arg.state);
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    const QIcon& Icon() {
        if (!read_ && style_) {
            icon_ = style_->standardIcon(which_);
            read_ = true;
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool read_ = false;
};

// The menu bar makes a button for the menus that do not fit beside each
// other, and gives it the style's overflow icon when the bar is made. That
// icon is a PNG file, and to read it Qt first loads every image-format
// plugin it has (GIF, ICO, JPEG and the libraries they need) to ask each
// whether it reads PNG: some four per cent of the editor's start-up, for a
// button that stays hidden while the menus fit, as this window's do. The
// icon is read when the button is first drawn.
class WindowStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && !option)
            return QIcon(new IconOnFirstUse(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

QStyle* CreateWindowStyle() {
    QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
    return windows ? new WindowStyle(windows) : nullptr;
}

}  // namespace vantreo
