/*
 * Turns a dialog template into positioned Qt widgets and then adjusts the layout to the font in
 * use. BuildDialog sets the font first, derives the base units from it, and has CreateControl make
 * and place each entry; only then does it move controls clear of group box titles, widen those
 * whose text does not fit, and enlarge the window around them. Kinds with a registered factory are
 * made through a process-wide map that must be filled before the first dialog is built. Dynamic
 * properties on the widgets carry the control id and the sizing hints from creation to the fitting
 * pass.
 */
#include "gui/platform/DialogBuilder.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "gui/platform/CAnimateCtrl.h"
#include "gui/platform/Resources.h"

namespace pingtide::gui {
namespace {

constexpr const char* kIdProperty = "pingtideControlId";
constexpr const char* kSizesItselfProperty = "pingtideSizesItself";
constexpr const char* kTextPaddingProperty = "pingtideButtonTextPadding";

// The registered factories. Filled during static initialisation, read
// afterwards only.
std::map<res::ControlKind, ControlFactory>& Factories() {
    // A function-local static is constructed on first use, so a registration running in another
    // file's static initialiser finds a live map whatever the initialisation order.
    static std::map<res::ControlKind, ControlFactory> factories;
    return factories;
}

const ControlFactory& FactoryOf(res::ControlKind kind) {
    // Stands in for kinds without a registration. Both of its pointers are null, so callers test
    // create or placed before calling it.
    static const ControlFactory none;
    const auto found = Factories().find(kind);
    return found == Factories().end() ? none : found->second;
}

Qt::Alignment StaticAlignment(std::uint32_t style) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    // The low five bits hold one type number, not independent flags, so they are masked and
    // compared as a whole. SS_CENTERIMAGE lies outside the mask: style 0x0201 gives type 1 plus
    // the flag, hence centred both ways.
    if ((style & 0x1Fu) == res::SS_CENTER) horizontal = Qt::AlignHCenter;
    else if ((style & 0x1Fu) == res::SS_RIGHT) horizontal = Qt::AlignRight;
    const Qt::Alignment vertical = (style & res::SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    return horizontal | vertical;
}

bool Wraps(std::uint32_t style) {
    // SS_LEFT is 0, so a static text with no style at all wraps. SS_LEFTNOWORDWRAP (0x0C) matches
    // none of the three and stays on one line.
    const std::uint32_t type = style & 0x1Fu;
    return type == res::SS_LEFT || type == res::SS_CENTER || type == res::SS_RIGHT;
}

QWidget* MakeWidget(QWidget* dialog, const res::ControlTemplate& c, const QRect& rect) {
    const QString text = QString::fromStdString(c.text);
    switch (c.kind) {
        case res::ControlKind::Static: {
            QLabel* label = SetUpStaticText(new QLabel(dialog), c);
            label->setWordWrap(Wraps(c.style));
            // QLabel otherwise guesses the format, and a text that looks like markup would be
            // rendered as rich text.
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case res::ControlKind::Edit: {
            if (c.style & res::ES_MULTILINE) {
                auto* edit = new QPlainTextEdit(text, dialog);
                edit->setReadOnly(c.style & res::ES_READONLY);
                edit->setLineWrapMode((c.style & res::ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                                      : QPlainTextEdit::WidgetWidth);
                return edit;
            }
            auto* edit = new QLineEdit(text, dialog);
            edit->setReadOnly(c.style & res::ES_READONLY);
            return edit;
        }
        case res::ControlKind::Button: {
            auto* button = new QPushButton(text, dialog);
            button->setDefault(c.style & res::BS_DEFPUSHBUTTON);
            return button;
        }
        case res::ControlKind::XPButton:
        case res::ControlKind::HyperLink:
        case res::ControlKind::LinkLabel: {
            const ControlFactory& factory = FactoryOf(c.kind);
            if (!factory.create)
                qFatal(
                    "Control kind %d is not linked in: add PINGTIDE_USE_CONTROL(...) to the template of dialog "
                    "control %d",
                    static_cast<int>(c.kind), c.id);
            return factory.create(dialog, c);
        }
        case res::ControlKind::CheckBox: return new QCheckBox(text, dialog);
        case res::ControlKind::GroupBox: return new QGroupBox(text, dialog);
        case res::ControlKind::ListView: {
            auto* view = new QTreeWidget(dialog);
            view->setRootIsDecorated(false);
            // Lets the view take one row's height for all rows instead of measuring each, which
            // matters for long lists.
            view->setUniformRowHeights(true);
            view->setItemsExpandable(false);
            view->setColumnCount(0);
            view->header()->setStretchLastSection(false);
            view->header()->setSectionsMovable(false);
            view->setHeaderHidden(!(c.style & res::LVS_REPORT));
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setSelectionMode((c.style & res::LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                                  : QAbstractItemView::ExtendedSelection);
            return view;
        }
        case res::ControlKind::ListBox: {
            auto* list = new QListWidget(dialog);
            list->setSortingEnabled(c.style & res::LBS_SORT);
            list->setHorizontalScrollBarPolicy((c.style & res::WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                           : Qt::ScrollBarAlwaysOff);
            return list;
        }
        case res::ControlKind::ComboBox: return new QComboBox(dialog);
        case res::ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(dialog);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case res::ControlKind::Animation: {
            auto* anim = new CAnimateCtrl(dialog);
            anim->SetAutoPlay(c.style & res::ACS_AUTOPLAY);
            if (c.style & res::ACS_CENTER) anim->setAlignment(Qt::AlignCenter);
            if (c.resourceId != 0) anim->Open(c.resourceId);
            return anim;
        }
        case res::ControlKind::Picture: {
            auto* picture = new QLabel(dialog);
            picture->setAlignment(Qt::AlignCenter);
            // The size comes from rect because the label has no geometry of its own until
            // CreateControl sets it after this function returns.
            picture->setPixmap(LoadResourcePixmap(c.resourceId, rect.size()));
            return picture;
        }
        case res::ControlKind::Browser: {
            auto* browser = new QTextBrowser(dialog);
            // A clicked link does not navigate by itself; the browser still emits anchorClicked,
            // so the dialog can decide what to do.
            browser->setOpenLinks(false);
            browser->setOpenExternalLinks(false);
            return browser;
        }
    }
    return new QWidget(dialog);
}

bool IsSystemDialogFont(const std::string& name) {
    return name.empty() || name == "MS Sans Serif" || name == "MS Shell Dlg" || name == "MS Shell Dlg 2";
}

}  // namespace

QLabel* SetUpStaticText(QLabel* label, const res::ControlTemplate& c) {
    label->setText(QString::fromStdString(c.text));
    label->setAlignment(StaticAlignment(c.style));
    return label;
}

bool RegisterControl(res::ControlKind kind, ControlFactory factory) {
    // Assignment through the index means that a second registration for the same kind replaces the
    // first.
    Factories()[kind] = factory;
    return true;
}

QString ButtonCaption(const QString& text) {
    QString caption = text;
    caption.remove(QLatin1Char('&'));
    return caption;
}

void MarkSizesItself(QWidget* control) { control->setProperty(kSizesItselfProperty, true); }

void SetButtonTextPadding(QWidget* button, int pixels) { button->setProperty(kTextPaddingProperty, pixels); }

QString ShownText(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return ButtonCaption(button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    return {};
}

bool ShownTextFitsCheck(const QWidget* control) {
    // Clips are ruled out before the label test because CAnimateCtrl is itself a QLabel and would
    // otherwise be fitted as text.
    if (qobject_cast<const CAnimateCtrl*>(control) || control->property(kSizesItselfProperty).toBool()) return false;
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->pixmap().isNull();
    return qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QGroupBox*>(control);
}

int ButtonTextPadding(const QWidget* button) {
    // A button of the program's own says what it keeps clear (its drawn
    // frame); a style's button keeps the style's margin and frame.
    if (const QVariant own = button->property(kTextPaddingProperty); own.isValid()) return own.toInt();
    const QStyle* style = button->style();
    // The style's button margin covers both sides together, hence the half. With a margin of 6 and
    // a frame of 2, each side keeps 3 + 2 + 1 = 6 pixels.
    return style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2 +
           style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) + 1;
}

// Works on magnitudes and puts the sign back at the end, so that halves round away from zero in
// both directions: 5 * 6 / 4 is (30 + 2) / 4 = 8, and -5 * 6 / 4 is -8. The product is formed in
// 64 bits so it cannot overflow, but the quotient must fit an int. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QFont DialogFont(const res::DialogTemplate& tpl) {
    // The desktop's UI font at the user's size: the template's point size was
    // chosen for a font of another desktop and would make every window small.
    if (IsSystemDialogFont(tpl.fontName)) return QApplication::font();
    QFont font(QString::fromStdString(tpl.fontName));
    // The template's point size counts only for fonts outside the system list; zero or less leaves
    // the size Qt gives a newly named font.
    if (tpl.fontSize > 0) font.setPointSize(tpl.fontSize);
    return font;
}

QSize DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, and adding 1 before halving rounds it. An
    // advance of 390 pixels gives 15, then (15 + 1) / 2 = 8.
    return {(width / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QRect& du, const QSize& base) {
    // With base units 8 x 16, the rectangle 13, 22, 161, 14 becomes 26, 44, 322, 28. Position and
    // size are rounded separately, so edges that meet in dialog units can differ by a pixel here.
    return {MulDiv(du.x(), base.width(), 4), MulDiv(du.y(), base.height(), 8), MulDiv(du.width(), base.width(), 4),
            MulDiv(du.height(), base.height(), 8)};
}

QString ControlObjectName(int id) { return QStringLiteral("ctl_%1").arg(id); }

int ControlId(const QWidget* control) {
    if (!control) return -1;
    const QVariant v = control->property(kIdProperty);
    // -1 also comes back for a control whose template id is -1. Code that must tell the two apart
    // tests whether the property is valid, as BuildDialog does.
    return v.isValid() ? v.toInt() : -1;
}

QWidget* FindControl(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    // Searching direct children only keeps the lookup out of the inner widgets that compound
    // controls such as lists create for themselves.
    return dialog->findChild<QWidget*>(ControlObjectName(id), Qt::FindDirectChildrenOnly);
}

QWidget* CreateControl(QWidget* dialog, const res::ControlTemplate& c, const QSize& baseUnits) {
    const QRect rect = DialogUnitsToPixels(QRect(c.x, c.y, c.cx, c.cy), baseUnits);
    QWidget* widget = MakeWidget(dialog, c, rect);
    widget->setObjectName(ControlObjectName(c.id));
    widget->setProperty(kIdProperty, c.id);
    widget->setGeometry(rect);
    if (c.style & res::WS_DISABLED) widget->setEnabled(false);
    // An explicit hide stays in force when the dialog is shown; without it, Qt would show the
    // child together with its parent.
    if (c.style & res::WS_HIDDEN) widget->setVisible(false);
    // Runs last, so the hook sees the final id, geometry and enabled state from the template. Text
    // fitting and the group title adjustment come later in BuildDialog and may still move or
    // resize the control.
    if (const ControlFactory& factory = FactoryOf(c.kind); factory.placed) factory.placed(widget);
    return widget;
}

// Only labels use width; buttons and group boxes are measured on a single line. The result
// includes padding or margins, so it compares directly with the control's outer size.
QSize TextNeed(const QWidget* control, int width) {
    const QString text = ShownText(control);
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(control->font());
    if (qobject_cast<const QAbstractButton*>(control)) {
        const int pad = 2 * ButtonTextPadding(control);
        return {metrics.horizontalAdvance(text) + pad, metrics.height()};
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return {metrics.horizontalAdvance(group->title()) + 4 * metrics.averageCharWidth(), metrics.height()};
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label) return {};
    const QMargins m = label->contentsMargins();
    // QLabel's own margin applies on every side in addition to the contents margins, so it counts
    // twice along each axis.
    const int extra = m.left() + m.right() + 2 * label->margin();
    const int extraY = m.top() + m.bottom() + 2 * label->margin();
    // Measured as the label lays its text out (fractional advances, the
    // font's leading), so that "fits" here is "not cut" there.
    const int flags = (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignTop;
    // The lower bound of 1 keeps the wrap width positive when the margins use up the whole width.
    // The height of 1 << 20 is in effect unlimited, so the text is measured rather than clipped.
    const QRect need = metrics.boundingRect(QRect(0, 0, std::max(1, width - extra), 1 << 20), flags, text);
    return {need.width() + extra, need.height() + extraY};
}

void FitControlToText(QWidget* control) {
    if (!ShownTextFitsCheck(control)) return;
    QRect r = control->geometry();
    QSize need = TextNeed(control, r.width());
    // Fitting only ever enlarges: a control with space to spare keeps its template geometry.
    if (need.isEmpty() || (need.width() <= r.width() && need.height() <= r.height())) return;

    const auto* label = qobject_cast<const QLabel*>(control);
    Qt::Alignment align = Qt::AlignLeft;
    if (label) align = label->alignment();
    else if (qobject_cast<const QAbstractButton*>(control)) align = Qt::AlignHCenter;

    int width = r.width();
    if (label && label->wordWrap()) {
        // Wider first, on the side the text grows to, while the dialog has
        // room there; taller only when that is not enough.
        const int dialogWidth = control->parentWidget() ? control->parentWidget()->width() : r.right() + 1;
        // Room is the widest the label may get without leaving the dialog. A centred label grows
        // equally on both sides, so the nearer edge limits it: at left 50 and width 60 in a dialog
        // 200 wide, the gaps are 50 and 90, giving 60 + 2 * 50 = 160. A right-aligned one can
        // reach back to the left edge.
        int room = dialogWidth - r.left();
        if (align & Qt::AlignHCenter) room = r.width() + 2 * std::min(r.left(), dialogWidth - 1 - r.right());
        else if (align & Qt::AlignRight) room = r.right() + 1;
        // One line needs its width and a pixel or two that rounding hides.
        const int oneLine = TextNeed(control, 1 << 20).width() + 2;
        const int oneLineHeight = TextNeed(control, 1 << 20).height();
        // This is a height in pixels: the label's own, or that of the unwrapped text if larger.
        // The loop widens a pixel at a time until the wrapped text fits that height, or stops at
        // the room available or at the unwrapped width.
        const int lines = std::max(r.height(), oneLineHeight);
        while (width < std::min(room, oneLine) && TextNeed(control, width).height() > lines) ++width;
        // Wrapping depends on the width, so the height is measured again at the width finally
        // chosen.
        need = TextNeed(control, width);
        need.setWidth(width);
    } else {
        width = std::max(width, need.width());
    }
    const int height = std::max(r.height(), need.height());
    const int dx = width - r.width();
    // setLeft moves the left edge and leaves the right one in place, which changes the width too,
    // so setWidth has to follow it. For growth of 7, a centred control moves 3 pixels left and
    // gains 4 on the right; a right-aligned one moves the full 7 and keeps its right edge.
    if (align & Qt::AlignHCenter) r.setLeft(r.left() - dx / 2);
    else if (align & Qt::AlignRight) r.setLeft(r.left() - dx);
    r.setWidth(width);
    r.setHeight(height);
    control->setGeometry(r);
}

int GroupBoxTitleBottom(const QGroupBox* group) {
    QStyleOptionGroupBox option;
    // initFrom copies the box's rectangle, font and state. That rectangle starts at 0, 0, so the
    // row returned is relative to the box and callers add its y.
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group).bottom();
}

namespace {

// A control that the table puts in a group box starts below the box's top
// line: styles draw the title above the frame, so a first row placed just
// under the title would cross the line.
void KeepBelowGroupTitles(QWidget* dialog) {
    const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* w : controls) {
        const auto* group = qobject_cast<const QGroupBox*>(w);
        if (!group) continue;
        // The line runs on the row just under the title.
        const int firstRow = group->y() + GroupBoxTitleBottom(group) + 2;
        for (QWidget* inner : controls) {
            // Controls in a box are its siblings, not its children, so membership is decided by
            // geometry: the control must lie entirely inside the box.
            if (inner == group || !group->geometry().contains(inner->geometry())) continue;
            // For a box at y 14 whose title ends on its row 15, the title's last row is 29, the
            // line is on 30 and the first free row is 31. The control is moved without being
            // shortened.
            if (inner->y() < firstRow) inner->move(inner->x(), firstRow);
        }
    }
}

}  // namespace

void BuildDialog(QWidget* dialog, const res::DialogTemplate& tpl) {
    // Comes before the controls because pictures and clips load their resources while they are
    // being made.
    InitResources();
    dialog->setWindowTitle(QString::fromStdString(tpl.caption));
    dialog->setFont(DialogFont(tpl));
    // Measured after setFont and read back from the dialog, so the units match the font that the
    // child controls inherit.
    const QSize base = DialogBaseUnits(dialog->font());
    dialog->resize(MulDiv(tpl.cx, base.width(), 4), MulDiv(tpl.cy, base.height(), 8));
    for (const auto& control : tpl.controls) CreateControl(dialog, control, base);
    // A text that the font makes wider than its place widens the control
    // (and the window when it must) instead of being cut.
    KeepBelowGroupTitles(dialog);
    // Starting from the template size means the union can grow the window but not shrink it. The
    // resize waits until after the loop, so each label's room is judged against the same dialog
    // width.
    QRect all(QPoint(0, 0), dialog->size());
    for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Skips children that CreateControl did not make, since they carry no id property.
        if (!control->property(kIdProperty).isValid()) continue;
        FitControlToText(control);
        all |= control->geometry();
    }
    // right() and bottom() name the last pixel inside the rectangle, hence the + 1: a control
    // ending on column 471 needs a window 472 wide.
    if (all.size() != dialog->size()) dialog->resize(all.right() + 1, all.bottom() + 1);
}

}  // namespace pingtide::gui
