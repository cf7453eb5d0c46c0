// Answers the window layer's message boxes, beeps and desktop opening in
// tests, and records what they were asked. Each hook is removed again when
// its object goes out of scope.
#pragma once
#include <QStringList>
#include <QUrl>
#include <deque>
#include <vector>

#include "gui/platform/FileDialog.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Shell.h"

namespace pingtide::test {

// Message boxes: answers from the queue (IDOK when it is empty). events
// records "beep" and "box" in the order they happened.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(std::deque<int> answers = {}) : m_answers(std::move(answers)) {
        gui::SetMessageBoxHook([this](const gui::MessageBoxRequest& request) {
            boxes.push_back(request);
            events.append(QStringLiteral("box"));
            if (m_answers.empty()) return gui::IDOK;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        gui::SetBeepHook([this] { events.append(QStringLiteral("beep")); });
    }
    ~MessageBoxRecorder() {
        gui::SetMessageBoxHook({});
        gui::SetBeepHook({});
    }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<gui::MessageBoxRequest> boxes;
    QStringList events;

private:
    std::deque<int> m_answers;
};

// Desktop opening: every URL handed to the desktop is recorded and answered
// with desktopAnswer; programs started are recorded and answered with startAnswer.
class ShellRecorder {
public:
    explicit ShellRecorder(bool desktopAnswer = true, bool startAnswer = true) {
        gui::SetShellHooks({[this, desktopAnswer](const QUrl& url) {
                                opened.push_back(url);
                                return desktopAnswer;
                            },
                            [this, startAnswer](const QString& program, const QStringList& args) {
                                started.push_back({program, args});
                                return startAnswer;
                            }});
    }
    ~ShellRecorder() { gui::SetShellHooks({}); }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    std::vector<QUrl> opened;
    std::vector<gui::LaunchCommand> started;
};

// The open-file dialog: answers with path and records the requests.
class OpenFileRecorder {
public:
    explicit OpenFileRecorder(QString path) : m_path(std::move(path)) {
        gui::SetOpenFileHook([this](const gui::OpenFileRequest& request) {
            requests.push_back(request);
            return m_path;
        });
    }
    ~OpenFileRecorder() { gui::SetOpenFileHook({}); }
    OpenFileRecorder(const OpenFileRecorder&) = delete;
    OpenFileRecorder& operator=(const OpenFileRecorder&) = delete;

    std::vector<gui::OpenFileRequest> requests;

private:
    QString m_path;
};

}  // namespace pingtide::test
