// The splash window (template 146): the program's picture, shown while the
// main window starts; hidden after a while or at the first click.
#pragma once
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CSplashDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 146;
    static constexpr int kShowMilliseconds = 3000;
    static constexpr int kSplashBitmap = 131;

    CSplashDlg();

    // Hides the window after milliseconds (the splash hider). A click before
    // that hides it earlier; the later hide then changes nothing.
    void StartHider(int milliseconds = kShowMilliseconds);

    // The start-up sequence: makes a splash owned by owner, shows it, starts
    // the hider and lets it paint at once. The splash lives until its owner
    // is destroyed.
    static CSplashDlg* ShowSplash(QWidget* owner, int milliseconds = kShowMilliseconds);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace pingtide::gui
