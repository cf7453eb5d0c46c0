// The program's pictures, compiled in from res/pingtide.qrc. A picture with
// resource id N is the file ":/res/N.png" or ":/res/N.gif"
// (icons 128-130, bitmap 131, animation clip 101); add new ones to that .qrc.
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pingtide::gui {

// Registers the compiled-in resources (needed once; safe to call again).
void InitResources();

// The path of resource id, or empty when it does not exist.
QString ResourcePath(int id);

// The picture of resource id, scaled to size when size is valid; null when
// the resource does not exist.
QPixmap LoadResourcePixmap(int id, const QSize& size = {});
QIcon LoadResourceIcon(int id);

}  // namespace pingtide::gui
