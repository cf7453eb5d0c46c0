// Makes the Qt widgets of a dialog from its template (res/DialogTemplate.h).
//
// Dialog units are converted with the dialog font's base units: x pixels =
// x * average character width / 4, y pixels = y * character height / 8 (each
// rounded to the nearest pixel). Positions are absolute. Every control is a
// direct child of the dialog with the object name ControlObjectName(id)
// ("ctl_5007"; "ctl_-1" for controls without an id).
#pragma once
#include <QFont>

#include <QRect>
#include <QSize>
#include <QString>

#include "gui/platform/DialogTemplate.h"

class QGroupBox;
class QLabel;
class QWidget;

namespace pingtide::gui {

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c);

// The font a template names, as the desktop has it: the system dialog fonts
// ("MS Sans Serif", "MS Shell Dlg") become the application font at the
// template's point size; other names are asked for as they are.
QFont DialogFont(const res::DialogTemplate& tpl);

// (average character width, character height) of a font in pixels; the width
// is that of the 52 letters A-Z a-z, halved per 26 and rounded.
QSize DialogBaseUnits(const QFont& font);

// A rectangle in dialog units to pixels with the given base units.
QRect DialogUnitsToPixels(const QRect& dialogUnits, const QSize& baseUnits);

// ---- The program's own controls ------------------------------------------
// The layer makes the standard controls; a control of the program's own
// (gui/controls) registers how it is made for its ControlKind, in its .cpp:
//   PINGTIDE_REGISTER_CONTROL(XPButton, {&MakeXPButton});
// and every template using the kind names it (PINGTIDE_USE_CONTROL).
struct ControlFactory {
    // Makes the control as a child of dialog from its template entry.
    QWidget* (*create)(QWidget* dialog, const res::ControlTemplate& control) = nullptr;
    // Called once the control has its id, place and state; may be null.
    void (*placed)(QWidget* control) = nullptr;
};
// Returns true, so that a registration can initialise a constant.
bool RegisterControl(res::ControlKind kind, ControlFactory factory);

// Gives a label the template's text and the alignment its style asks for
// (SS_LEFT / SS_CENTER / SS_RIGHT, SS_CENTERIMAGE); returns the label.
QLabel* SetUpStaticText(QLabel* label, const res::ControlTemplate& control);

// A button's caption as shown: its text without the mnemonic '&'s.
QString ButtonCaption(const QString& text);

// A control that fits itself to its text (a link): the builder's text fit
// leaves it alone.
void MarkSizesItself(QWidget* control);
// Pixels a button of the program's own keeps clear between its caption and
// each side (instead of the style's margin and frame).
void SetButtonTextPadding(QWidget* button, int pixels);

QString ControlObjectName(int id);

// The id of a control the builder made, or -1.
int ControlId(const QWidget* control);

// The dialog's control with that id (the first one for a repeated id), or nullptr.
QWidget* FindControl(const QWidget* dialog, int id);

// Makes one control as a child of dialog at its place; baseUnits from DialogBaseUnits.
QWidget* CreateControl(QWidget* dialog, const res::ControlTemplate& control, const QSize& baseUnits);

// The text a label, button or group box shows (a button's without "&").
QString ShownText(const QWidget* control);
// Whether control is one whose text the builder fits: labels that show text
// (not pictures, clips or links, which size themselves), buttons, group boxes.
bool ShownTextFitsCheck(const QWidget* control);
// Pixels a button keeps clear between its caption and each side.
int ButtonTextPadding(const QWidget* button);

// The size a control needs for its whole text in its own font at the given
// width (labels that wrap may need more lines); empty when it shows no text.
QSize TextNeed(const QWidget* control, int width);
// Widens (and for a wrapping label, if it must, heightens) control so its
// text fits; left-aligned controls grow to the right, right-aligned ones to
// the left, buttons and centred texts on both sides.
void FitControlToText(QWidget* control);

// The last pixel row of a group box's title, from the box's top edge (the
// style draws the frame's top line just under it).
int GroupBoxTitleBottom(const QGroupBox* group);

// Sets the dialog's caption, font (the desktop's UI font) and client size,
// and makes all its controls in template order (which is also the tab order);
// a control too small for its text in that font grows to fit it, and the
// dialog with it.
void BuildDialog(QWidget* dialog, const res::DialogTemplate& tpl);

}  // namespace pingtide::gui

// Registers the factory of a control for ControlKind::KIND (at file scope,
// outside any namespace, in the control's .cpp).
#define PINGTIDE_REGISTER_CONTROL(KIND, ...)                                                              \
    namespace pingtide::res {                                                                             \
    extern const bool kControlRegistered_##KIND;                                                          \
    const bool kControlRegistered_##KIND =                                                                \
        ::pingtide::gui::RegisterControl(ControlKind::KIND, ::pingtide::gui::ControlFactory __VA_ARGS__); \
    }                                                                                                     \
    static_assert(true)
