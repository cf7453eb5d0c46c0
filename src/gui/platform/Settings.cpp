#include "Settings.h"

#include <QDir>
#include <QSettings>

namespace pingtide::gui {
namespace {

QString Key(const QString& section, const QString& key) {
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}

QVariant Read(const QString& file, const QString& key) {
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key);
}

bool Write(const QString& file, const QString& key, const QVariant& value) {
    QDir().mkpath(ConfigDir());
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

int ToInt(const QVariant& value, int defaultValue) {
    if (!value.isValid()) return defaultValue;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

}  // namespace

QString ConfigDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pingtide");
}

QString RegistryFilePath() { return ConfigDir() + QStringLiteral("/Pingtide.conf"); }
QString ProfileFilePath() { return ConfigDir() + QStringLiteral("/pingtide.ini"); }

QString GetRegistryString(const QString& name, const QString& defaultValue) {
    const QVariant v = Read(RegistryFilePath(), name);
    return v.isValid() ? v.toString() : defaultValue;
}

int GetRegistryInt(const QString& name, int defaultValue) {
    return ToInt(Read(RegistryFilePath(), name), defaultValue);
}

bool SetRegistryString(const QString& name, const QString& value) { return Write(RegistryFilePath(), name, value); }
bool SetRegistryInt(const QString& name, int value) { return Write(RegistryFilePath(), name, value); }

QString GetVendorSite() {
    QString site = GetRegistryString(QStringLiteral("VendorSite")).trimmed();
    if (site.isEmpty()) site = QString::fromLatin1(kDefaultVendorSite);
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return site;
}

int GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    return ToInt(Read(ProfileFilePath(), Key(section, key)), defaultValue);
}

QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue) {
    const QVariant v = Read(ProfileFilePath(), Key(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

bool WriteProfileInt(const QString& section, const QString& key, int value) {
    return Write(ProfileFilePath(), Key(section, key), value);
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value) {
    return Write(ProfileFilePath(), Key(section, key), value);
}

}  // namespace pingtide::gui
