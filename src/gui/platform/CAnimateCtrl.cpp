#include "gui/platform/CAnimateCtrl.h"

#include <QMovie>

#include "gui/platform/Resources.h"

namespace pingtide::gui {

CAnimateCtrl::CAnimateCtrl(QWidget* parent) : QLabel(parent) {}

bool CAnimateCtrl::Open(int resourceId) {
    Close();
    // A scaled screen gets the clip drawn at twice the size; its frames carry
    // the ratio from the "@2x" file name, so the label shows them at the
    // clip's own size.
    const QString path = ResourcePath(resourceId, ScreenPixelRatio());
    if (path.isEmpty()) return false;
    m_movie = new QMovie(path, QByteArray(), this);
    if (!m_movie->isValid()) {
        Close();
        return false;
    }
    setMovie(m_movie);
    m_movie->jumpToFrame(0);
    if (m_autoPlay && isVisible()) Play();
    return true;
}

void CAnimateCtrl::Close() {
    if (!m_movie) return;
    m_movie->stop();
    setMovie(nullptr);
    delete m_movie;
    m_movie = nullptr;
}

void CAnimateCtrl::Play() {
    if (m_movie && m_movie->state() != QMovie::Running) m_movie->start();
}

void CAnimateCtrl::Stop() {
    if (m_movie) m_movie->setPaused(true);
}

bool CAnimateCtrl::IsOpen() const { return m_movie != nullptr; }

bool CAnimateCtrl::IsPlaying() const { return m_movie && m_movie->state() == QMovie::Running; }

void CAnimateCtrl::SetAutoPlay(bool autoPlay) { m_autoPlay = autoPlay; }

void CAnimateCtrl::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (m_autoPlay) Play();
}

}  // namespace pingtide::gui
