// The program's pictures, compiled in from res/pingtide.qrc. A picture with
// resource id N is the file ":/res/N.png" or ":/res/N.gif"
// (icons 128-130, bitmap 131, animation clip 101); add new ones to that .qrc.
// "N@2x.png" / "N@2x.gif" beside it is the same picture at twice the size,
// used where the screen is scaled (QIcon finds it by itself).
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pingtide::gui {

// Registers the compiled-in resources (needed once; safe to call again).
void InitResources();

// The path of resource id, or empty when it does not exist; its @2x file
// when devicePixelRatio is above 1 and there is one.
QString ResourcePath(int id, qreal devicePixelRatio = 1.0);

// The highest device pixel ratio of the screens (1 without a GUI application).
qreal ScreenPixelRatio();

// The picture of resource id for the screens' pixel ratio (the @2x file on a
// scaled screen, its devicePixelRatio set), scaled to size (device-independent
// pixels) when size is valid; null when the resource does not exist.
QPixmap LoadResourcePixmap(int id, const QSize& size = {});
QIcon LoadResourceIcon(int id);

}  // namespace pingtide::gui
