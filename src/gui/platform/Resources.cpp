#include "Resources.h"

#include <QFile>
#include <QIcon>

static void InitPingtideQrc() { Q_INIT_RESOURCE(pingtide); }

namespace pingtide::gui {

void InitResources() {
    static const bool done = (InitPingtideQrc(), true);
    (void)done;
}

QString ResourcePath(int id) {
    InitResources();
    for (const char* ext : {"png", "gif"}) {
        const QString path = QStringLiteral(":/res/%1.%2").arg(id).arg(QLatin1String(ext));
        if (QFile::exists(path)) return path;
    }
    return {};
}

QPixmap LoadResourcePixmap(int id, const QSize& size) {
    const QString path = ResourcePath(id);
    if (path.isEmpty()) return {};
    QPixmap pixmap(path);
    if (size.isValid() && !pixmap.isNull() && pixmap.size() != size)
        pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QIcon LoadResourceIcon(int id) {
    const QString path = ResourcePath(id);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

}  // namespace pingtide::gui
