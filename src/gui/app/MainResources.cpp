/*
 * Registers the compiled-in resources once, before any path into them is handed out.
 */
#include "MainResources.h"

#include <QtGlobal>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitPingtideMainQrc() { Q_INIT_RESOURCE(pingtide_main); }

namespace pingtide::gui {

void InitMainResources() {
    static const bool done = (InitPingtideMainQrc(), true);
    (void)done;
}

QString MainResourcePath(const char* fileName) {
    InitMainResources();
    return QStringLiteral(":/res/") + QLatin1String(fileName);
}

}  // namespace pingtide::gui
