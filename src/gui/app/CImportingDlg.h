// The small modeless "Importing URLs" window: a label that tells the current
// step and a Cancel button that only raises a flag. The import shows it while
// its worker runs; the engine test uses it as a busy window.
//
//   CImportingDlg busy(owner);
//   busy.Create(owner);
//   busy.show();
//   busy.SetCaption("..."); busy.SetLabel("...");
//   ... worker looks at *busy.CancelFlag() ...
//   busy.DestroyWindow();
#pragma once
#include <QString>
#include <atomic>

#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CImportingDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 134;
    static constexpr int IDC_LABEL = 1010;

    explicit CImportingDlg(QWidget* parent = nullptr);

    // Text of the step label (control 1010). Call on the user interface thread.
    void SetLabel(const QString& text);
    QString Label() const;

    // The window's caption. Call on the user interface thread.
    void SetCaption(const QString& caption);

    // Set by Cancel, Escape and the close box; the window stays open: whoever
    // created it looks at the flag and destroys the window.
    bool IsCancelled() const { return m_bCancelled.load(); }
    const std::atomic<bool>* CancelFlag() const { return &m_bCancelled; }

    void OnCancel() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::atomic<bool> m_bCancelled{false};
};

}  // namespace pingtide::gui
