/*
 * Gives access to files compiled into the program and copies them to disk where a real path is
 * needed. Each lookup first makes sure the resources are registered. The help page comes from an
 * installed copy if one is found; otherwise the cache copy is refreshed from the compiled-in one.
 */
#include "gui/platform/MainResources.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "core/app/Paths.h"
#include "core/app/ProgramDir.h"

// Q_INIT_RESOURCE must be used outside any namespace, hence this global function.
static void InitPingtideMainQrc() { Q_INIT_RESOURCE(pingtide_main); }

namespace pingtide::gui {

void InitMainResources() {
    // The static's initialiser runs once, even with several threads calling.
    static const bool done = (InitPingtideMainQrc(), true);
    (void)done;
}

QString MainResourcePath(const char* fileName) {
    InitMainResources();
    return QStringLiteral(":/res/") + QLatin1String(fileName);
}

bool InstallResourceFile(const std::string& dir, const char* name, bool replaceWhenDifferent) {
    const QString target = QString::fromStdString(JoinPath(dir, name));
    QFile source(MainResourcePath(name));
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray ours = source.readAll();
    QFile existing(target);
    if (existing.exists()) {
        if (!replaceWhenDifferent) return true;
        // A copy that cannot be opened for reading counts as different and goes on to be replaced.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == ours) return true;
        existing.close();
    }
    if (!QDir().mkpath(QString::fromStdString(dir))) return false;
    // Written aside and renamed into place: a reader never sees half a file.
    const QString temp = target + QStringLiteral(".new");
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = out.write(ours) == ours.size();
    out.close();
    // QFile::rename does not overwrite, so an old target has to go first.
    if (!written || (QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QString HelpPagePath() {
    const std::string installed = FindSharedFile(kHelpFile);
    if (!installed.empty()) return QString::fromStdString(installed);
    const std::string cache = Location(Folder::Cache);
    InstallResourceFile(cache, kHelpFile, true);
    return QString::fromStdString(JoinPath(cache, kHelpFile));
}

}  // namespace pingtide::gui
