// The small modeless busy window (template 134, "Importing URLs" unless given
// another caption): a label that tells the current step and a Cancel button
// that only raises the work's cancel token, as the progress window's does.
// The import and the engine test show it while their work runs.
//
//   CBusyDlg busy(owner);
//   busy.Create(owner);
//   busy.SetCaption("..."); busy.SetLabel("...");
//   busy.SetCancelToken(&cancel);
//   RunAndWait(work, cancel, &busy);  // shows it for the wait
//   busy.DestroyWindow();
#pragma once
#include <QString>

#include "gui/platform/Background.h"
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

    // The work's cancel token, raised by Cancel, Escape and the close box
    // (when one is set); the window stays open: whoever created it waits for
    // the work and destroys the window.
    void SetCancelToken(CancelToken* token) { m_pCancel = token; }
    void OnCancel() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CancelToken* m_pCancel = nullptr;
};

}  // namespace pingtide::gui
