/*
 * Lets a dialog be resized, shifts or stretches its controls by registered rules and saves its
 * last outer size. OnCreate notes the client size; later resizes pass the difference from the
 * noted size to ApplyRules and note the new one. The first showEvent records the outer size and
 * derives the minimum from it. OnDestroy, or the destructor if the window still exists, writes the
 * size when m_sized is set and clears the size state, so that a window created again starts
 * afresh.
 */
#include "gui/controls/CResizableDlg.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>

#include "gui/platform/Settings.h"

namespace pingtide::gui {

CResizableDlg::CResizableDlg(int templateId, QWidget* parent) : CDialog(templateId, parent) {
    // Resizable even when the template has no sizing frame.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(m_showGrip);
}

CResizableDlg::~CResizableDlg() {
    // A window that still exists goes away with the object.
    if (IsCreated()) SaveSizeAndReset();
}

void CResizableDlg::AddResizeRule(int controlId, unsigned rule) {
    if (rule == 0) return;
    // Control 1001 (0x3E9) with RESIZE_SIZE_X | RESIZE_SIZE_Y (12) is packed as 0x000C03E9.
    m_rules.push_back((static_cast<unsigned>(controlId) & 0xFFFFu) | ((rule & 0xFFFFu) << 16));
}

QString CResizableDlg::GetSizeSection() const { return QString::number(GetTemplateId(), 16); }

bool CResizableDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return false;
}

void CResizableDlg::OnCreate() {
    CDialog::OnCreate();
    m_lastWidth = width();
    m_lastHeight = height();
    m_firstSizeSeen = false;
}

void CResizableDlg::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // The frame is known once the window is on the screen.
    if (IsCreated() && m_minWidth == 0) RecordCreatedSize();
}

void CResizableDlg::RecordCreatedSize() {
    const QSize outer = frameGeometry().size();
    m_minWidth = outer.width();
    m_minHeight = outer.height();
    const QSize frameExtra = outer - size();
    // setMinimumSize counts the client area, so the frame is taken off: an outer width of 416
    // around a client width of 400 gives 416 - 100 - 16 = 300.
    setMinimumSize(std::max(0, m_minWidth - kShrinkWidth - frameExtra.width()),
                   std::max(0, m_minHeight - kShrinkHeight - frameExtra.height()));
}

void CResizableDlg::OnDestroy() {
    SaveSizeAndReset();
    CDialog::OnDestroy();
}

void CResizableDlg::SaveSizeAndReset() {
    if (m_saveSize && m_sized && m_lastWidth != 0 && m_lastHeight != 0) {
        const QSize outer = frameGeometry().size();
        const QString section = GetSizeSection();
        WriteGeometryInt(section, QStringLiteral("CX"), outer.width());
        WriteGeometryInt(section, QStringLiteral("CY"), outer.height());
    }
    m_minWidth = m_minHeight = 0;
    m_lastWidth = m_lastHeight = 0;
    m_sized = false;
}

void CResizableDlg::ApplyRules(int dx, int dy) {
    for (unsigned entry : m_rules) {
        // The cast brings back negative ids: -1 is stored as 0xFFFF.
        const int id = static_cast<std::int16_t>(entry & 0xFFFFu);
        const unsigned rule = entry >> 16;
        QWidget* child = GetDlgItem(id);
        if (!child) continue;
        QRect r = child->geometry();
        if (rule & RESIZE_SIZE_X) r.setRight(r.right() + dx);
        else if (rule & RESIZE_MOVE_X) r.translate(dx, 0);
        if (rule & RESIZE_SIZE_Y) r.setBottom(r.bottom() + dy);
        else if (rule & RESIZE_MOVE_Y) r.translate(0, dy);
        child->setGeometry(r);
        child->update();
    }
}

void CResizableDlg::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    // The noted size stays the one from before minimising, so restoring at that size moves
    // nothing.
    if (isMinimized()) return;
    const int cx = event->size().width(), cy = event->size().height();
    if (!m_firstSizeSeen && IsCreated()) {
        m_firstSizeSeen = true;
        // The window appearing at its created size is not a resize.
        if (cx == m_lastWidth && cy == m_lastHeight) return;
    }
    // Zero means no size is noted yet, so there is no difference to apply.
    if (m_lastWidth != 0) {
        m_sized = true;
        ApplyRules(cx - m_lastWidth, cy - m_lastHeight);
    }
    m_lastWidth = cx;
    m_lastHeight = cy;
}

void CResizableDlg::changeEvent(QEvent* event) {
    CDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Restoring a minimised window counts as a resize, even at the same size.
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized() && m_lastWidth != 0) m_sized = true;
}

}  // namespace pingtide::gui
