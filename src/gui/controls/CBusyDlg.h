// The small modeless busy window (template 134, "Importing URLs" unless given
// another caption): a label that tells the current step and a Cancel button
// that only raises a flag. The import and the engine test show it while
// their work runs.
//
//   CBusyDlg busy(owner);
//   busy.Create(owner);
//   busy.SetCaption("..."); busy.SetLabel("...");
//   RunAndWait(work, *busy.CancelFlag(), &busy);  // shows it for the wait
//   busy.DestroyWindow();
#pragma once
#include <QString>
#include <atomic>

#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CBusyDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 134;
    static constexpr int IDC_LABEL = 1010;

    explicit CBusyDlg(QWidget* parent = nullptr);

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
