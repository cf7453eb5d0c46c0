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

#include "DialogTemplate.h"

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

QString ControlObjectName(int id);

// The id of a control the builder made, or -1.
int ControlId(const QWidget* control);

// The dialog's control with that id (the first one for a repeated id), or nullptr.
QWidget* FindControl(const QWidget* dialog, int id);

// Makes one control as a child of dialog at its place; baseUnits from DialogBaseUnits.
QWidget* CreateControl(QWidget* dialog, const res::ControlTemplate& control, const QSize& baseUnits);

// Sets the dialog's caption, font and client size, and makes all its controls
// in template order (which is also the tab order).
void BuildDialog(QWidget* dialog, const res::DialogTemplate& tpl);

}  // namespace pingtide::gui
