#include "gui/app/CPingtideApp.h"

#include "gui/app/CMainDlg.h"

namespace pingtide::gui {

CPingtideApp::CPingtideApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Pingtide"));
    // The desktop matches the window with its entry (and icon) by this name.
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    // The main window ends the program, not the last closed window (the
    // splash or the progress window may close first).
    setQuitOnLastWindowClosed(false);
}

int CPingtideApp::InitInstance() {
    CMainDlg dlg;
    dlg.DoModal();
    return 0;
}

}  // namespace pingtide::gui
