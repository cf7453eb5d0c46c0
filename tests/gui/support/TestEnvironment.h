// A home of its own for a GUI test, so that nothing it does reaches the
// user's settings, cache or blog lists.
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "PeerProcess.h"

namespace pingtide::test {

// A fresh temporary folder that HOME and PINGTIDE_HOME point at, with
// XDG_CONFIG_HOME at <home>/config and XDG_CACHE_HOME at <home>/cache.
// The folder and everything in it go when this object goes; the variables
// stay as they are.
class TestEnvironment {
public:
    TestEnvironment() {
        const QByteArray home = QByteArray::fromStdString(m_dir.Path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("XDG_CACHE_HOME", home + "/cache");
        qputenv("PINGTIDE_HOME", home);
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    TempDir m_dir;
};

}  // namespace pingtide::test
