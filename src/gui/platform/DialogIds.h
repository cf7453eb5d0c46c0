// Command ids and dialog results shared by every dialog.
#pragma once

namespace pingtide::gui {

// Results of MessageBox and of a dialog's DoModal; also the ids of the
// standard buttons in the templates.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace pingtide::gui
