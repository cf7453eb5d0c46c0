/*
 * Keeps the last column of a tree view filling the viewport. A helper object records the column
 * widths it finds, then recomputes the last width on viewport resizes, on resizes of other columns
 * and when the column count changes. These triggers all end in one fitting routine, which a flag
 * keeps from re-entering while it sets the last column.
 */
#include "gui/platform/ListColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace pingtide::gui {
namespace {

class LastColumnFitter : public QObject {
public:
    explicit LastColumnFitter(QTreeView* view) : QObject(view), m_view(view) {
        QHeaderView* header = view->header();
        // Indexed by column; columns added later have no entry here.
        for (int i = 0; i < header->count(); ++i) m_minimum.push_back(header->sectionSize(i));
        view->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this](int index) {
            if (index != m_view->header()->count() - 1) Fit();
        });
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { Fit(); });
        Fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void Fit() {
        QHeaderView* header = m_view->header();
        const int last = header->count() - 1;
        if (last < 0 || m_fitting) return;
        int others = 0;
        // Restoring a column to its minimum emits sectionResized, which runs a nested Fit. That
        // ends because the column is then no longer too narrow.
        for (int i = 0; i < last; ++i) {
            if (i < static_cast<int>(m_minimum.size()) && header->sectionSize(i) < m_minimum[i])
                header->resizeSection(i, m_minimum[i]);
            others += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
        }
        const int minimum = last < static_cast<int>(m_minimum.size()) ? m_minimum[last] : header->defaultSectionSize();
        m_fitting = true;
        // With a viewport of 400, others at 250 and a minimum of 80, the last column gets 150; at
        // 300 it gets 80, not 50.
        header->resizeSection(last, std::max(minimum, m_view->viewport()->width() - others));
        m_fitting = false;
    }

    QTreeView* m_view;
    std::vector<int> m_minimum;
    bool m_fitting = false;
};

}  // namespace

void StretchLastColumn(QTreeView* view) {
    view->header()->setStretchLastSection(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    // The view is its QObject parent and deletes it.
    new LastColumnFitter(view);
}

}  // namespace pingtide::gui
