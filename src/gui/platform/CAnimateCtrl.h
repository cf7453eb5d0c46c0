// The animation control: plays an animation resource (a GIF) in a label.
#pragma once
#include <QLabel>

class QMovie;

namespace pingtide::gui {

class CAnimateCtrl : public QLabel {
    Q_OBJECT
public:
    explicit CAnimateCtrl(QWidget* parent = nullptr);

    // Loads animation resource id (see Resources.h); false when it is missing.
    // With auto-play the clip starts as soon as it is open and shown.
    bool Open(int resourceId);
    void Close();
    void Play();
    void Stop();
    bool IsOpen() const;
    bool IsPlaying() const;

    void SetAutoPlay(bool autoPlay);
    QMovie* Movie() const { return m_movie; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QMovie* m_movie = nullptr;
    bool m_autoPlay = false;
};

}  // namespace pingtide::gui
