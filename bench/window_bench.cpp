// The window program's Ping All, timed: opens the main window on the
// program directory PINGTIDE_HOME (its lists already written), presses Ping
// All and measures until the progress window goes away, that is, the run
// itself, not the results window that follows. Message boxes are answered
// with OK through the window layer's hook; the results window is closed
// with OK as soon as it shows. Run with QT_QPA_PLATFORM=offscreen.
// Prints "run SECONDS pings N boxes B".
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "core/ping/ResultPages.h"
#include "gui/app/CMainDlg.h"
#include "gui/ping/CProgressDlg.h"
#include "gui/ping/CResultsDlg.h"
#include "gui/platform/MessageBox.h"

using namespace pingtide::gui;

namespace {

// Notes when the watched window hides.
class HideWatch : public QObject {
public:
    explicit HideWatch(QElapsedTimer& clock) : m_clock(clock) {}
    qint64 hiddenAtNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && hiddenAtNs < 0) hiddenAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& m_clock;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pingtide"));
    int boxes = 0;
    SetMessageBoxHook([&boxes](const MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });

    CMainDlg main;
    main.Create(nullptr);
    main.show();

    QElapsedTimer clock;
    HideWatch watch(clock);
    bool progressSeen = false, resultsSeen = false;
    int pages = 0;
    // Polls for the progress window (to watch it hide) and the results
    // window (to count its pages and close it); both run inside Ping All.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<CProgressDlg*>(w); p && !progressSeen && p->isVisible()) {
                progressSeen = true;
                p->installEventFilter(&watch);
            }
            if (auto* r = qobject_cast<CResultsDlg*>(w); r && !resultsSeen && r->isVisible()) {
                resultsSeen = true;
                pages = r->PageList()->topLevelItemCount();
                r->Item<QPushButton>(IDOK)->click();
            }
        }
    });
    poll.start();
    // Ping All returns when the run and its results window are over.
    clock.start();
    main.Item<QPushButton>(CMainDlg::IDC_PINGALL)->click();
    poll.stop();
    main.DestroyWindow();

    if (!progressSeen || watch.hiddenAtNs < 0 || !resultsSeen) {
        std::fprintf(stderr, "window_bench: the run did not show its progress and results windows\n");
        return 1;
    }
    std::printf("run %.3f pings %d boxes %d\n", static_cast<double>(watch.hiddenAtNs) / 1e9, pages, boxes);
    return 0;
}
