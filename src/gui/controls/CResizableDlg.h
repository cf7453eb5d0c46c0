// A dialog the user can resize: a size grip in the bottom-right corner, a
// minimum size, registered controls that move or stretch with the window, and
// the last outer size written to the window geometry (section GetSizeSection(), keys
// "CX" and "CY") when the window goes away after it was resized.
#pragma once
#include <QSize>
#include <QString>
#include <vector>

#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CResizableDlg : public CDialog {
    Q_OBJECT
public:
    // Rule bits: what a control does when the client area grows by dx, dy.
    static constexpr unsigned RESIZE_MOVE_X = 1;  // moves right by dx
    static constexpr unsigned RESIZE_MOVE_Y = 2;  // moves down by dy
    static constexpr unsigned RESIZE_SIZE_X = 4;  // right edge moves by dx (wins over MOVE_X)
    static constexpr unsigned RESIZE_SIZE_Y = 8;  // bottom edge moves by dy (wins over MOVE_Y)

    // How much smaller than its created size the window may become.
    static constexpr int kShrinkWidth = 100;
    static constexpr int kShrinkHeight = 43;

    explicit CResizableDlg(int templateId, QWidget* parent = nullptr);
    ~CResizableDlg() override;

    // Registers a rule for a control (call once per object, in OnInitDialog
    // after the base's). A rule of 0 stores nothing; a control the dialog does
    // not have is skipped at every resize.
    void AddResizeRule(int controlId, unsigned rule);

    // The window-geometry section for the size: the template id in lower-case hex
    // ("138d" for 5005, "64" for 100).
    virtual QString GetSizeSection() const;

    // Returns false: the dialog does not ask for the initial focus.
    bool OnInitDialog() override;

    // Inspection (tests).
    bool IsSized() const { return m_sized; }
    QSize CreatedOuterSize() const { return {m_minWidth, m_minHeight}; }
    std::size_t RuleCount() const { return m_rules.size(); }

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RecordCreatedSize();
    void SaveSizeAndReset();
    void ApplyRules(int dx, int dy);

    bool m_saveSize = true;
    bool m_showGrip = true;
    int m_minWidth = 0, m_minHeight = 0;
    int m_lastWidth = 0, m_lastHeight = 0;
    bool m_sized = false;
    bool m_firstSizeSeen = false;
    std::vector<unsigned> m_rules;  // id in the low 16 bits, rule in the high 16 bits
};

}  // namespace pingtide::gui
