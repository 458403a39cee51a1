#include "installer/model/RegistryStore.h"

#include <QLockFile>
#include <QSettings>
#include <QUrl>

#include <cstdlib>
#include <unistd.h>

namespace {

// Registry names may hold '/' (a MIME type) which QSettings would take as a level.
QString Encode(const std::string& piece)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(piece), " {}@.-_&", "/\\"));
}

QString Group(const std::string& key)
{
    QString group;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) {
            if (!group.isEmpty()) group += '/';
            group += Encode(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return group;
}

// A hive that holds nothing is no file: taking the last key away leaves nothing behind.
bool Synced(QSettings& store, const std::string& file)
{
    store.sync();
    if (store.status() != QSettings::NoError) return false;
    if (store.allKeys().isEmpty()) ::unlink(file.c_str());
    return true;
}

QString ValueKey(const std::string& key, const std::string& name)
{
    return Group(key) + '/' + Encode(name.empty() ? RegistryStore::kDefaultValue : name);
}

}  // namespace

std::string RegistryStore::DefaultFolder()
{
    if (const char* dir = std::getenv("ORVANTEL_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/Orvantel/registry";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/Orvantel/registry";
}

bool RegistryStore::CreateKey(const std::string& key)
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    const QString value = ValueKey(key, kDefaultValue);
    if (!store.contains(value)) store.setValue(value, QString());
    store.sync();
    return store.status() == QSettings::NoError && store.isWritable();
}

bool RegistryStore::KeyExists(const std::string& key) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.beginGroup(Group(key));
    return !store.childKeys().isEmpty() || !store.childGroups().isEmpty();
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value)
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.setValue(ValueKey(key, name), QString::fromStdString(value));
    store.sync();
    return store.status() == QSettings::NoError && store.isWritable();
}

bool RegistryStore::SetDword(const std::string& key, const std::string& name, uint32_t value)
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.setValue(ValueKey(key, name), QVariant::fromValue<qulonglong>(value));
    store.sync();
    return store.status() == QSettings::NoError && store.isWritable();
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    const QVariant value = store.value(ValueKey(key, name));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<uint32_t> RegistryStore::GetDword(const std::string& key, const std::string& name) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    const QVariant value = store.value(ValueKey(key, name));
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    if (!value.isValid() || !ok || number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name)
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.remove(ValueKey(key, name));
    return Synced(store, file_);
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.beginGroup(Group(key));
    std::vector<std::string> names;
    for (const QString& group : store.childGroups())
        names.push_back(QUrl::fromPercentEncoding(group.toLatin1()).toStdString());
    return names;
}

bool RegistryStore::DeleteKey(const std::string& parent, const std::string& sub)
{
    const std::string key = parent.empty() ? sub : parent + "\\" + sub;
    if (sub.empty() || !KeyExists(key) || !SubKeys(key).empty()) return false;
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.remove(Group(key));
    return Synced(store, file_);
}

void RegistryStore::RemoveStaleLock() const
{
    QLockFile lock(QString::fromStdString(file_ + ".lock"));
    if (lock.tryLock(0)) lock.unlock();
}
