// The application object: runs the main window modally; the program ends
// when it closes.
#pragma once
#include <QApplication>

namespace pingtide::gui {

class CPingtideApp : public QApplication {
    Q_OBJECT
public:
    // Names the application "Pingtide" and seeds the random generator once.
    CPingtideApp(int& argc, char** argv);

    // Runs the main window; returns the program's exit code.
    int InitInstance();
};

}  // namespace pingtide::gui
