#include "gui/platform/Settings.h"

#include "core/app/Settings.h"

namespace pingtide::gui {
namespace {

std::string Std(const QString& s) { return s.toStdString(); }

QString FromStd(const std::optional<std::string>& value, const QString& fallback) {
    return value ? QString::fromStdString(*value) : fallback;
}

int ToInt(const std::optional<std::string>& value, int defaultValue) {
    if (!value) return defaultValue;
    bool ok = false;
    const int n = QString::fromStdString(*value).trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString GroupOf(const QString& section) { return section.isEmpty() ? QString::fromLatin1(kGeneralGroup) : section; }

}  // namespace

QString ConfigDir() { return QString::fromStdString(pingtide::ConfigDir()); }
QString RegistryFilePath() { return QString::fromStdString(pingtide::SettingsFilePath()); }
QString ProfileFilePath() { return QString::fromStdString(pingtide::GeometryFilePath()); }

QString GetRegistryString(const QString& name, const QString& defaultValue) {
    return FromStd(ReadSetting(Std(name)), defaultValue);
}

int GetRegistryInt(const QString& name, int defaultValue) { return ToInt(ReadSetting(Std(name)), defaultValue); }

bool SetRegistryString(const QString& name, const QString& value) { return WriteSetting(Std(name), Std(value)); }
bool SetRegistryInt(const QString& name, int value) { return WriteSetting(Std(name), std::to_string(value)); }

QString GetVendorSite() { return QString::fromStdString(VendorSite()); }

int GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    return ToInt(ReadIniValue(GeometryFilePath(), Std(GroupOf(section)), Std(key)), defaultValue);
}

QString GetProfileString(const QString& section, const QString& key, const QString& defaultValue) {
    return FromStd(ReadIniValue(GeometryFilePath(), Std(GroupOf(section)), Std(key)), defaultValue);
}

bool WriteProfileInt(const QString& section, const QString& key, int value) {
    return WriteIniValue(GeometryFilePath(), Std(GroupOf(section)), Std(key), std::to_string(value));
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value) {
    return WriteIniValue(GeometryFilePath(), Std(GroupOf(section)), Std(key), Std(value));
}

}  // namespace pingtide::gui
