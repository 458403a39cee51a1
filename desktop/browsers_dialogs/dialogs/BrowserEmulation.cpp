/*
 * Keeps one number in an INI file that stands for the current user's registry hive. The file's
 * place comes from the environment and is worked out anew on each read and write. Two helpers
 * translate a list index to its number and a version text to a list index.
 */
#include "desktop/browsers_dialogs/dialogs/BrowserEmulation.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace browser_emulation {
namespace {

// The position is the meaning: index 1 is the first entry. Version "10.0" gives index 3 and so
// 10001; a change of order has to be made in IndexForVersion as well.
constexpr uint32_t kValues[] = {11001, 11000, 10001, 10000, 9999, 9000, 8888, 8000, 7000};

// QSettings parts its groups with slashes, so the backslashes of the registry path are turned
// round.
QString value_path() { return QString(kKey).replace('\\', '/') + "/" + kValueName; }

}  // namespace

std::string CurrentUserHive()
{
    std::string folder;
    // A variable that is set but empty counts as not set.
    if (const char* set = std::getenv("ORVANTEL_REGISTRY_DIR"); set && *set)
        folder = set;
    else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        folder = std::string(config) + "/Orvantel/registry";
    else
        folder = QDir::homePath().toStdString() + "/.config/Orvantel/registry";
    return folder + "/HKEY_CURRENT_USER.ini";
}

std::optional<uint32_t> ValueOf(int index)
{
    if (index < 1 || index > 9) return std::nullopt;
    return kValues[index - 1];
}

int IndexForVersion(const std::string& version)
{
    // Without a dot, find returns npos and the whole text is taken as the major version.
    const std::string major = version.substr(0, version.find('.'));
    if (major == "11") return 1;
    if (major == "10") return 3;
    if (major == "9") return 5;
    if (major == "8") return 7;
    return 9;
}

bool Write(uint32_t value)
{
    const QString hive = QString::fromStdString(CurrentUserHive());
    QDir().mkpath(QFileInfo(hive).path());
    QSettings store(hive, QSettings::IniFormat);
    store.setValue(value_path(), value);
    // setValue may hold the change in memory; sync writes it out, so the status is asked after it.
    store.sync();
    return store.status() == QSettings::NoError;
}

std::optional<uint32_t> Read()
{
    QSettings store(QString::fromStdString(CurrentUserHive()), QSettings::IniFormat);
    const QVariant value = store.value(value_path());
    // A value never written is told apart from a stored 0.
    if (!value.isValid()) return std::nullopt;
    return value.toUInt();
}

}  // namespace browser_emulation
