/*
 * Wraps the core's settings and geometry functions for callers that use QString. Names and values
 * are converted to std::string on the way in, and results come back through two shared helpers
 * that apply the default. Nothing is cached here, so each read or write goes to the core again.
 */
#include "gui/platform/Settings.h"

#include "core/app/Settings.h"

namespace pingtide::gui {
namespace {

std::string Std(const QString& s) { return s.toStdString(); }

// Only an absent value gives the fallback; one that is present but empty comes back as an empty
// string.
QString FromStd(const std::optional<std::string>& value, const QString& fallback) {
    return value ? QString::fromStdString(*value) : fallback;
}

int ToInt(const std::optional<std::string>& value, int defaultValue) {
    if (!value) return defaultValue;
    bool ok = false;
    // The whole trimmed text must be a decimal int: " 42 " gives 42, while "42px", an empty text
    // or a number too large for int gives the default.
    const int n = QString::fromStdString(*value).trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

// An empty section name stands for the general group, in reads and writes alike, so both reach the
// same entry.
QString GroupOf(const QString& section) { return section.isEmpty() ? QString::fromLatin1(kGeneralGroup) : section; }

}  // namespace

// The pingtide:: prefix matters in these wrappers: without it the name would find the gui function
// itself.
QString SettingsFilePath() { return QString::fromStdString(pingtide::SettingsFilePath()); }
QString GeometryFilePath() { return QString::fromStdString(pingtide::GeometryFilePath()); }

QString ReadSetting(const QString& name, const QString& defaultValue) {
    return FromStd(pingtide::ReadSetting(Std(name)), defaultValue);
}

int ReadSettingInt(const QString& name, int defaultValue) {
    return ToInt(pingtide::ReadSetting(Std(name)), defaultValue);
}

bool WriteSetting(const QString& name, const QString& value) { return pingtide::WriteSetting(Std(name), Std(value)); }
bool WriteSettingInt(const QString& name, int value) {
    // Stored as plain decimal text, the form ToInt reads back.
    return pingtide::WriteSetting(Std(name), std::to_string(value));
}

QString VendorSite() { return QString::fromStdString(pingtide::VendorSite()); }

int ReadGeometryInt(const QString& section, const QString& key, int defaultValue) {
    return ToInt(ReadIniValue(pingtide::GeometryFilePath(), Std(GroupOf(section)), Std(key)), defaultValue);
}

QString ReadGeometryString(const QString& section, const QString& key, const QString& defaultValue) {
    return FromStd(ReadIniValue(pingtide::GeometryFilePath(), Std(GroupOf(section)), Std(key)), defaultValue);
}

bool WriteGeometryInt(const QString& section, const QString& key, int value) {
    return WriteIniValue(pingtide::GeometryFilePath(), Std(GroupOf(section)), Std(key), std::to_string(value));
}

bool WriteGeometryString(const QString& section, const QString& key, const QString& value) {
    return WriteIniValue(pingtide::GeometryFilePath(), Std(GroupOf(section)), Std(key), Std(value));
}

}  // namespace pingtide::gui
