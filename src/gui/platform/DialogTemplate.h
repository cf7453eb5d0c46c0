// Dialog templates: each dialog's layout is a table in dialog units, kept in
// its own file res/template_<id>.cpp.
//
// Writing a template (res/template_5007.cpp):
//
//   #include "gui/platform/DialogTemplate.h"
//   namespace pingtide::res {
//   PINGTIDE_DIALOG_TEMPLATE(5007){
//       5007, "Add Blog Search Engine (XML-RPC)", 230, 83,
//       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, "MS Sans Serif", 8,
//       {
//           {-1, ControlKind::GroupBox, "XML-RPC URL", 7, 7, 216, 40},
//           {1001, ControlKind::Edit, "", 13, 22, 161, 14, ES_AUTOHSCROLL},
//           {1, ControlKind::XPButton, "OK", 7, 60, 50, 16, BS_DEFPUSHBUTTON},
//       }};
//   }  // namespace pingtide::res
//
// Using it: the dialog's .cpp names the template once at file scope with
// PINGTIDE_USE_DIALOG_TEMPLATE(5007); (outside any namespace); its class names
// the id once, as IDD, and constructs its CDialog base with IDD. The template
// files live in a static library, so that line is what makes the linker keep
// the table.
//
// The program's own controls (XPButton, HyperLink, LinkLabel) are made by
// the control itself (see PINGTIDE_REGISTER_CONTROL in DialogBuilder.h); a
// template that uses one names its kind once at file scope, e.g.
// PINGTIDE_USE_CONTROL(XPButton);, which keeps that control linked in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pingtide::res {

// What the builder makes for a control.
enum class ControlKind {
    Static,       // QLabel: text (SS_LEFT / SS_CENTER / SS_RIGHT, SS_CENTERIMAGE)
    Edit,         // QLineEdit; with ES_MULTILINE a QPlainTextEdit
    Button,       // QPushButton (BS_DEFPUSHBUTTON: the default button)
    CheckBox,     // QCheckBox
    GroupBox,     // QGroupBox (a frame only; controls stay children of the dialog)
    ListView,     // QTreeWidget in report view; columns are added by code
    ListBox,      // QListWidget
    ComboBox,     // QComboBox: a drop-down list to choose from; items are added by code
    ProgressBar,  // QProgressBar, range 0..100, no text
    Animation,    // CAnimateCtrl (a QLabel playing a QMovie); resourceId = clip
    Picture,      // QLabel showing icon/bitmap resourceId (SS_ICON / SS_BITMAP)
    Browser,      // QTextBrowser showing local pages only
    // Made by the control registered for the kind (gui/controls):
    XPButton,   // CXPButton (push button with the program's own look)
    HyperLink,  // CHyperLink (static text that opens its URL)
    LinkLabel,  // CLinkLabel (static text that opens its text)
};

// Window styles of a dialog.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;  // shown when created
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;     // close box
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;  // resizable frame
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x00000080u;
inline constexpr std::uint32_t DS_SETFOREGROUND = 0x00000200u;
inline constexpr std::uint32_t DS_CENTER = 0x00000800u;  // centred on the screen

// Styles every control may carry.
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_HIDDEN = 0x00000001u << 30;  // not visible until shown by code
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u;

// Static text and pictures.
inline constexpr std::uint32_t SS_LEFT = 0x0000u;
inline constexpr std::uint32_t SS_CENTER = 0x0001u;
inline constexpr std::uint32_t SS_RIGHT = 0x0002u;
inline constexpr std::uint32_t SS_ICON = 0x0003u;
inline constexpr std::uint32_t SS_BITMAP = 0x000Eu;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000Cu;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200u;  // text centred vertically

// Edits.
inline constexpr std::uint32_t ES_MULTILINE = 0x0004u;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040u;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
inline constexpr std::uint32_t ES_READONLY = 0x0800u;

// Buttons.
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001u;

// List views.
inline constexpr std::uint32_t LVS_REPORT = 0x0001u;
inline constexpr std::uint32_t LVS_SINGLESEL = 0x0004u;
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008u;

// List boxes.
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001u;
inline constexpr std::uint32_t LBS_SORT = 0x0002u;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100u;

// Animations.
inline constexpr std::uint32_t ACS_CENTER = 0x0001u;
inline constexpr std::uint32_t ACS_TRANSPARENT = 0x0002u;
inline constexpr std::uint32_t ACS_AUTOPLAY = 0x0004u;  // plays as soon as it is shown

struct ControlTemplate {
    int id = -1;  // -1 for controls no code refers to
    ControlKind kind = ControlKind::Static;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;
    int resourceId = 0;  // Picture: icon/bitmap; Animation: clip
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;  // client size in dialog units
    std::uint32_t style = 0;
    std::string fontName = "MS Sans Serif";
    int fontSize = 8;  // points
    std::vector<ControlTemplate> controls;
};

// The registered template with this id, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);

// Ids of every template linked into the program, ascending.
std::vector<int> RegisteredDialogTemplateIds();

// Used by PINGTIDE_DIALOG_TEMPLATE; keeps only the address, so the order of
// static initialisation does not matter.
struct DialogTemplateRegistration {
    DialogTemplateRegistration(int id, const DialogTemplate* tpl);
};

}  // namespace pingtide::res

// Defines the template table with this id (inside namespace pingtide::res).
#define PINGTIDE_DIALOG_TEMPLATE(ID)                                                                                  \
    extern const ::pingtide::res::DialogTemplate kDialogTemplate_##ID;                                                \
    static const ::pingtide::res::DialogTemplateRegistration kDialogTemplateRegistration_##ID(ID,                     \
                                                                                              &kDialogTemplate_##ID); \
    const ::pingtide::res::DialogTemplate kDialogTemplate_##ID =

// Makes sure the template with this id is linked in (at file scope, outside
// any namespace, in the .cpp of the dialog that uses it).
#define PINGTIDE_USE_DIALOG_TEMPLATE(ID)                                                                  \
    namespace pingtide::res {                                                                             \
    extern const DialogTemplate kDialogTemplate_##ID;                                                     \
    }                                                                                                     \
    [[gnu::used]] static const ::pingtide::res::DialogTemplate* const pingtide_use_dialog_template_##ID = \
        &::pingtide::res::kDialogTemplate_##ID

// Makes sure the control registered for ControlKind::KIND is linked in (at
// file scope, outside any namespace, in a template that uses the kind).
#define PINGTIDE_USE_CONTROL(KIND)               \
    namespace pingtide::res {                    \
    extern const bool kControlRegistered_##KIND; \
    }                                            \
    [[gnu::used]] static const bool* const pingtide_use_control_##KIND = &::pingtide::res::kControlRegistered_##KIND
