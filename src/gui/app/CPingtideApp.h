// The application object: runs the main window modally; the program ends
// when it closes.
#pragma once
#include <QApplication>

namespace pingtide::gui {

class CPingtideApp : public QApplication {
    Q_OBJECT
public:
    // The desktop entry's name without ".desktop" (the AppStream id too).
    static constexpr const char* kDesktopFileName = "example.pingtide.Pingtide";

    // Names the application "Pingtide" and seeds the random generator once.
    CPingtideApp(int& argc, char** argv);

    // Runs the main window; returns the program's exit code.
    int InitInstance();
};

}  // namespace pingtide::gui
