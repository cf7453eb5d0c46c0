// List views whose last column reaches the list's right edge.
#pragma once

class QTreeView;

namespace pingtide::gui {

// Takes the view's present column widths as their minimums and, from now on,
// keeps the last column as wide as the room the others leave (never below its
// minimum: then the list scrolls sideways), whenever the list or a column is
// resized. Rows are selected whole, so the highlight spans the row.
void StretchLastColumn(QTreeView* view);

}  // namespace pingtide::gui
