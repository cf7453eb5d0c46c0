// The dialog base: a QDialog built from a dialog template (res/template_<id>.cpp).
//
// Writing a dialog:
//
//   PINGTIDE_USE_DIALOG_TEMPLATE(5007);   // in the .cpp, at file scope
//
//   class CAddEngineDlg : public pingtide::gui::CDialog {
//   public:
//       static constexpr int IDD = 5007;                  // its template's id
//       CAddEngineDlg(std::string programDir, QWidget* parent = nullptr)
//           : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {
//           OnCommand(3, [this] { OnTest(); });          // button 3 clicked
//       }
//       bool OnInitDialog() override {
//           CDialog::OnInitDialog();
//           Item<CHyperLink>(1005)->SetURL(...);
//           return true;
//       }
//       void OnOK() override { if (Valid()) CDialog::OnOK(); }   // button 1, Enter
//   };
//
//   CAddEngineDlg dlg(programDir, parent);
//   if (dlg.DoModal() == IDOK) ...
//
// A dialog that works on files is given their folder in its constructor,
// before anything else: it never looks the folder up itself.
//
// The controls exist from construction on (find them with GetDlgItem / Item<T>;
// tests find them by object name "ctl_<id>"). Buttons 1 and 2 call OnOK and
// OnCancel unless OnCommand gave them a handler; Enter presses the default
// button; Escape and the close box call OnCancel. OnInitDialog runs each time
// DoModal or Create shows the dialog; OnDestroy when DoModal returns or the
// window is destroyed.
#pragma once
#include <QDialog>
#include <QKeySequence>
#include <functional>
#include <map>

#include "gui/platform/DialogIds.h"
#include "gui/platform/DialogTemplate.h"

namespace pingtide::gui {

class CDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog from the registered template; a missing template is a
    // programming error and stops the program with a message.
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    int GetTemplateId() const { return m_templateId; }
    const res::DialogTemplate& GetTemplate() const { return *m_template; }

    // The control with that id, or nullptr.
    QWidget* GetDlgItem(int id) const;
    // The control with that id as T, or nullptr when it is missing or not a T.
    template <class T>
    T* Item(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    // Text of labels, edits, buttons and group boxes.
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString& text);

    // Runs the dialog modally: OnInitDialog, then the dialog's own event loop
    // until EndDialog. Returns the EndDialog result (IDOK, IDCANCEL, ...).
    int DoModal();

    // Makes the dialog a modeless window owned by owner and runs OnInitDialog;
    // it is shown at once only when its template has WS_VISIBLE (otherwise
    // call show()). Returns true.
    bool Create(QWidget* owner = nullptr);
    // Ends a modeless dialog's window: hides it and runs OnDestroy.
    void DestroyWindow();
    bool IsCreated() const { return m_created; }

    // Ends the dialog with result: DoModal returns it; a modeless dialog hides.
    void EndDialog(int result);

    // Handles every event waiting for the calling thread, then returns: only
    // to get a window painted once before this thread goes on with work of
    // its own (the splash). Waiting for a worker goes through RunAndWait.
    void PumpDialogMessages();

    // Handlers by control id. OnCommand: a button's click (replaces the
    // default OnOK/OnCancel for ids 1 and 2). OnDoubleClick: a list view or
    // list box double-click, also on its empty area. OnSelChange: the
    // selection of a list view or list box changed. OnEditChange: the text of
    // an edit changed.
    void OnCommand(int id, std::function<void()> handler);
    void OnDoubleClick(int id, std::function<void()> handler);
    void OnSelChange(int id, std::function<void()> handler);
    void OnEditChange(int id, std::function<void()> handler);

    // A key that does what button id does, while that button is enabled.
    // scope: the control that must have the focus (nullptr: anywhere in the
    // window).
    void AddShortcut(const QKeySequence& key, int id, QWidget* scope = nullptr);

    // What a click of button id does (the handler, or OnOK/OnCancel for 1/2).
    void DispatchCommand(int id);

    // Start-up of the dialog; the controls exist. Return false when the
    // dialog placed the keyboard focus itself.
    virtual bool OnInitDialog();
    virtual void OnOK();      // EndDialog(IDOK)
    virtual void OnCancel();  // EndDialog(IDCANCEL)

protected:
    // The window comes into being (before OnInitDialog) and goes away.
    virtual void OnCreate();
    virtual void OnDestroy();

    void accept() override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyWindowStyle();
    void ConnectButtons();
    void BeginWindow();

    int m_templateId;
    const res::DialogTemplate* m_template = nullptr;
    std::map<int, std::function<void()>> m_commands;
    bool m_created = false;
    bool m_ended = false;
    bool m_centred = false;
    int m_endResult = IDCANCEL;
};

}  // namespace pingtide::gui
