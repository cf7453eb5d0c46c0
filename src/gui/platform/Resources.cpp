/*
 * Finds compiled-in pictures by number and loads them as pixmaps or icons. The screens' pixel
 * ratio decides whether a double-size file is tried, and the chosen file name then tells the
 * loader which ratio to set on the pixmap.
 */
#include "gui/platform/Resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>

static void InitPingtideQrc() { Q_INIT_RESOURCE(pingtide); }

namespace pingtide::gui {

void InitResources() {
    static const bool done = (InitPingtideQrc(), true);
    (void)done;
}

QString ResourcePath(int id, qreal devicePixelRatio) {
    InitResources();
    for (const char* ext : {"png", "gif"}) {
        if (devicePixelRatio > 1.0) {
            const QString sharp = QStringLiteral(":/res/%1@2x.%2").arg(id).arg(QLatin1String(ext));
            if (QFile::exists(sharp)) return sharp;
        }
        const QString path = QStringLiteral(":/res/%1.%2").arg(id).arg(QLatin1String(ext));
        if (QFile::exists(path)) return path;
    }
    return {};
}

qreal ScreenPixelRatio() {
    // The cast gives null for a missing application as well as for a plain QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

QPixmap LoadResourcePixmap(int id, const QSize& size) {
    const qreal ratio = ScreenPixelRatio();
    const QString path = ResourcePath(id, ratio);
    if (path.isEmpty()) return {};
    QPixmap pixmap(path);
    if (pixmap.isNull()) return pixmap;
    pixmap.setDevicePixelRatio(path.contains(QLatin1String("@2x")) ? 2.0 : 1.0);
    if (size.isValid() && pixmap.deviceIndependentSize().toSize() != size) {
        // Scaled in device pixels, so a picture for a scaled screen stays sharp.
        pixmap = pixmap.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
}

QIcon LoadResourceIcon(int id) {
    const QString path = ResourcePath(id);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

}  // namespace pingtide::gui
