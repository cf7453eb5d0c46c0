/*
 * Turns a numbered dialog template into a Qt window whose controls are reached by id. The
 * constructor builds the controls, derives the window flags and connects the buttons to
 * DispatchCommand, which runs a registered handler or else falls back to OnOK or OnCancel. DoModal
 * and Create both open through BeginWindow, which calls OnCreate and then OnInitDialog;
 * DestroyWindow closes that cycle with OnDestroy. EndDialog records its result as well as closing,
 * so a dialog can end before its event loop starts.
 */
#include "gui/platform/CDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QtGlobal>

#include "gui/platform/DialogBuilder.h"
#include "gui/platform/Background.h"

namespace pingtide::gui {
namespace {

// Calls the handler on a double-click anywhere in an item view.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The list's double-click is the left button's; the others' do nothing.
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_handler();
        // The base returns false, so the view still gets the double-click after the handler has
        // run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

const res::DialogTemplate& LookUp(int id) {
    const res::DialogTemplate* tpl = res::FindDialogTemplate(id);
    if (!tpl)
        qFatal("Dialog template %d is not linked in: add PINGTIDE_USE_DIALOG_TEMPLATE(%d); to the dialog's source", id,
               id);
    // qFatal does not return, so tpl is not null here.
    return *tpl;
}

}  // namespace

CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_template(&LookUp(templateId)) {
    // This comes first: ApplyWindowStyle may freeze the current size, and ConnectButtons looks the
    // built controls up by id.
    BuildDialog(this, *m_template);
    ApplyWindowStyle();
    ConnectButtons();
}

CDialog::~CDialog() = default;

void CDialog::ApplyWindowStyle() {
    const std::uint32_t style = m_template->style;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain border must not bring a title bar.
    if ((style & res::WS_CAPTION) == res::WS_CAPTION) flags |= Qt::WindowTitleHint;
    else flags |= Qt::FramelessWindowHint;
    if (style & res::WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & res::WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & res::WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (!(style & res::WS_THICKFRAME)) {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
        setFixedSize(size());
    }
    setWindowFlags(flags);
    setSizeGripEnabled(false);
}

void CDialog::ConnectButtons() {
    for (const auto& control : m_template->controls) {
        // By Windows convention -1 marks controls that no code addresses, and several can share
        // it, so it cannot identify a button.
        if (control.id == -1) continue;
        if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(control.id))) {
            const int id = control.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { DispatchCommand(id); });
        }
    }
}

QWidget* CDialog::GetDlgItem(int id) const { return FindControl(this, id); }

QString CDialog::GetDlgItemText(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* label = dynamic_cast<QLabel*>(w)) return label->text();
    if (auto* edit = dynamic_cast<QLineEdit*>(w)) return edit->text();
    if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) return text->toPlainText();
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) return button->text();
    if (auto* group = dynamic_cast<QGroupBox*>(w)) return group->title();
    // A missing control and one of another type both read as empty text.
    return {};
}

void CDialog::SetDlgItemText(int id, const QString& value) {
    QWidget* w = GetDlgItem(id);
    if (auto* label = dynamic_cast<QLabel*>(w)) label->setText(value);
    else if (auto* edit = dynamic_cast<QLineEdit*>(w)) edit->setText(value);
    else if (auto* text = dynamic_cast<QPlainTextEdit*>(w)) text->setPlainText(value);
    else if (auto* button = dynamic_cast<QAbstractButton*>(w)) button->setText(value);
    else if (auto* group = dynamic_cast<QGroupBox*>(w)) group->setTitle(value);
}

void CDialog::BeginWindow() {
    // Cleared before OnInitDialog, so an EndDialog call made in there is still seen by DoModal.
    m_ended = false;
    if (!m_created) {
        m_created = true;
        OnCreate();
    }
    OnInitDialog();
}

int CDialog::DoModal() {
    setModal(true);
    BeginWindow();
    // exec() would show the window even after done(), so a dialog that ended itself in
    // OnInitDialog skips it: after EndDialog(IDOK) there, DoModal returns IDOK at once.
    const int result = m_ended ? m_endResult : exec();
    DestroyWindow();
    return result;
}

bool CDialog::Create(QWidget* owner) {
    // The flags are passed on because setParent without them would turn the dialog into a child
    // widget embedded in its owner.
    if (owner && owner != parentWidget()) setParent(owner, windowFlags());
    setModal(false);
    BeginWindow();
    if (m_template->style & res::WS_VISIBLE) show();
    return true;
}

void CDialog::DestroyWindow() {
    if (isVisible()) hide();
    // A second call stops here, so OnDestroy runs once for each OnCreate.
    if (!m_created) return;
    m_created = false;
    OnDestroy();
}

void CDialog::EndDialog(int result) {
    m_ended = true;
    m_endResult = result;
    done(result);
}

void CDialog::PumpDialogMessages() { PumpMessages(); }

// One handler per id: a later registration replaces the earlier one.
void CDialog::OnCommand(int id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CDialog::OnDoubleClick(int id, std::function<void()> handler) {
    // Item views receive mouse events on their viewport, so the filter goes there; the view owns
    // it and deletes it.
    if (auto* view = dynamic_cast<QAbstractItemView*>(GetDlgItem(id)))
        view->viewport()->installEventFilter(new DoubleClickFilter(view, std::move(handler)));
}

void CDialog::OnSelChange(int id, std::function<void()> handler) {
    // The connection belongs to the selection model present now; giving the view another model
    // later would leave the handler unconnected.
    if (auto* view = dynamic_cast<QAbstractItemView*>(GetDlgItem(id)); view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [handler = std::move(handler)] { handler(); });
}

void CDialog::OnEditChange(int id, std::function<void()> handler) {
    QWidget* w = GetDlgItem(id);
    if (auto* edit = dynamic_cast<QLineEdit*>(w))
        connect(edit, &QLineEdit::textChanged, this, [handler = std::move(handler)] { handler(); });
    else if (auto* text = dynamic_cast<QPlainTextEdit*>(w))
        connect(text, &QPlainTextEdit::textChanged, this, [handler = std::move(handler)] { handler(); });
}

void CDialog::AddShortcut(const QKeySequence& key, int id, QWidget* scope) {
    auto* shortcut = new QShortcut(key, scope ? scope : this);
    shortcut->setContext(scope ? Qt::WidgetShortcut : Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id] {
        QWidget* button = GetDlgItem(id);
        // The key obeys the button's state: while the button is disabled or missing, nothing
        // happens.
        if (button && button->isEnabled()) DispatchCommand(id);
    });
}

void CDialog::DispatchCommand(int id) {
    // A registered handler takes precedence even for IDOK and IDCANCEL, and then OnOK or OnCancel
    // runs only if that handler calls it.
    if (auto it = m_commands.find(id); it != m_commands.end()) {
        // Copy: the handler may replace itself.
        auto handler = it->second;
        handler();
        return;
    }
    if (id == IDOK) OnOK();
    else if (id == IDCANCEL) OnCancel();
}

bool CDialog::OnInitDialog() { return true; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnCreate() {}

void CDialog::OnDestroy() {}

void CDialog::accept() { DispatchCommand(IDOK); }

// Escape and the close box arrive here and go straight to OnCancel, so a handler registered for
// IDCANCEL is not consulted, unlike IDOK in accept().
void CDialog::reject() { OnCancel(); }

void CDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the first show only, so a window the user has moved keeps its place when shown
    // again.
    if (!m_centred && (m_template->style & res::DS_CENTER) && !parentWidget()) {
        m_centred = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

}  // namespace pingtide::gui
