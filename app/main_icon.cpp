#include "app/main_icon.h"

#include <algorithm>
#include <array>
#include <map>

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace app {

namespace {

// Rendered from icons/mainicon.svg, so that no SVG support is needed. The
// sizes of a classic Windows icon, for the frame and the task bar: X11 sends
// every listed size to the server with the window. Launchers take the larger
// sizes installed beside the desktop entry instead.
constexpr std::array kSizes = {16, 32, 48};

class MainIconEngine final : public QIconEngine {
 public:
  QIconEngine* clone() const override { return new MainIconEngine(*this); }
  QString key() const override { return QStringLiteral("rates-main-icon"); }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int side : kSizes) sizes.append(QSize(side, side));
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min({size.width(), size.height(), kSizes.back()});
    return side > 0 ? QSize(side, side) : QSize();
  }

  // The frame and the task bar show the icon in its normal mode only.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize actual = actualSize(size, mode, state);
    if (actual.isEmpty()) return {};
    QPixmap picture = Decoded(SourceSide(actual.width()));
    if (picture.width() > actual.width()) {
      picture = picture.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device()->devicePixelRatio();
    QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    picture.setDevicePixelRatio(ratio);
    const QSizeF shown = QSizeF(picture.size()) / ratio;
    const QPointF at = QRectF(rect).center() - QPointF(shown.width() / 2, shown.height() / 2);
    painter->drawPixmap(at, picture);
  }

 private:
  // The smallest stored size that is at least `side`, else the largest.
  static int SourceSide(int side) {
    const auto found =
        std::find_if(kSizes.begin(), kSizes.end(), [side](int s) { return s >= side; });
    return found != kSizes.end() ? *found : kSizes.back();
  }

  QPixmap Decoded(int side) {
    auto found = decoded_.find(side);
    if (found != decoded_.end()) return found->second;
    // The format named and detection off: the built-in PNG reader, without
    // loading every image format plugin to ask it first.
    QImageReader reader(QStringLiteral(":/icons/mainicon-%1.png").arg(side), "png");
    reader.setAutoDetectImageFormat(false);
    const QPixmap picture = QPixmap::fromImage(reader.read());
    decoded_.emplace(side, picture);
    return picture;
  }

  std::map<int, QPixmap> decoded_;
};

}  // namespace

QIcon MainIcon() { return QIcon(new MainIconEngine); }

}  // namespace app
