#include "installer/model/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Registry names may hold '/' (a MIME type) which QSettings would take as a level, and any bytes (a
// path): encoded byte for byte, as earlier installers did for names in UTF-8.
QString Encode(const std::string& piece)
{
    return QString::fromLatin1(QByteArray::fromStdString(piece).toPercentEncoding(" {}@.-_&", "/\\"));
}

std::string Decode(const QString& piece) { return QByteArray::fromPercentEncoding(piece.toLatin1()).toStdString(); }

// A value in UTF-8 is written as text, any other bytes as bytes, so that it reads back as written.
QVariant Stored(const std::string& value)
{
    const QString text = QString::fromStdString(value);
    if (text.toStdString() == value) return text;
    return QByteArray::fromStdString(value);
}

std::string Bytes(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
    return value.toString().toStdString();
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

bool RegistryStore::Noted(const std::string& key, const std::string& name, const std::optional<std::string>& after) const
{
    if (!recorder_) return true;
    const std::optional<std::string> before = GetString(key, name);
    return before == after || recorder_->WillChange(key, name, before, after);
}

bool RegistryStore::Told(bool made) const
{
    if (recorder_) recorder_->Changed(made);
    return made;
}

void RegistryStore::Stamped(QSettings& store) const
{
    if (!recorder_) return;
    if (const std::optional<RegistryRecorder::Stamp> stamp = recorder_->StampOfChanges())
        store.setValue(ValueKey(stamp->key, stamp->name), Stored(stamp->value));
}

bool RegistryStore::CreateKey(const std::string& key) { return CreateKeys({key}); }

bool RegistryStore::CreateKeys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        if (!GetString(key, kDefaultValue) && !Noted(key, kDefaultValue, std::string())) return Told(false);
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    Stamped(store);
    for (const std::string& key : keys)
        if (const QString value = ValueKey(key, kDefaultValue); !store.contains(value)) store.setValue(value, QString());
    store.sync();
    return Told(store.status() == QSettings::NoError && store.isWritable());
}

bool RegistryStore::KeyExists(const std::string& key) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.beginGroup(Group(key));
    return !store.childKeys().isEmpty() || !store.childGroups().isEmpty();
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value)
{
    if (!Noted(key, name, value)) return Told(false);
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    Stamped(store);
    store.setValue(ValueKey(key, name), Stored(value));
    store.sync();
    return Told(store.status() == QSettings::NoError && store.isWritable());
}

bool RegistryStore::SetDword(const std::string& key, const std::string& name, uint32_t value)
{
    if (!Noted(key, name, std::to_string(value))) return Told(false);
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    Stamped(store);
    store.setValue(ValueKey(key, name), QVariant::fromValue<qulonglong>(value));
    store.sync();
    return Told(store.status() == QSettings::NoError && store.isWritable());
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    const QVariant value = store.value(ValueKey(key, name));
    if (!value.isValid()) return std::nullopt;
    return Bytes(value);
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
    if (!Noted(key, name, std::nullopt)) return Told(false);
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    Stamped(store);
    store.remove(ValueKey(key, name));
    return Told(Synced(store, file_));
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.beginGroup(Group(key));
    std::vector<std::string> names;
    for (const QString& group : store.childGroups())
        names.push_back(Decode(group));
    return names;
}

bool RegistryStore::HoldsOnly(const std::string& key) const
{
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    const QString below = Group(key) + '/';
    for (const QString& value : store.allKeys())
        if (!value.startsWith(below)) return false;
    return true;
}

bool RegistryStore::DeleteKey(const std::string& parent, const std::string& sub)
{
    const std::string key = parent.empty() ? sub : parent + "\\" + sub;
    if (sub.empty() || !KeyExists(key) || !SubKeys(key).empty()) return false;
    QSettings store(QString::fromStdString(file_), QSettings::IniFormat);
    store.beginGroup(Group(key));
    const QStringList names = store.childKeys();
    store.endGroup();
    for (const QString& name : names)
        if (!Noted(key, Decode(name), std::nullopt)) return Told(false);
    store.remove(Group(key));
    Stamped(store);
    return Told(Synced(store, file_));
}

void RegistryStore::RemoveLeftovers() const
{
    const std::string name = file_ + ".lock";
    QLockFile lock(QString::fromStdString(name));
    if (!lock.tryLock(0)) {
        // So is the mark of taking a dead writer's lock away, left by a run killed as it made it: the
        // lock's own check of a dead writer waits on that.
        RemoveEmptyDeadLock(name + ".rmlock");
        RemoveEmptyDeadLock(name);
        if (!lock.tryLock(0)) return;
    }
    // The hive is written through a temporary named after it and renamed over it; a writer killed in
    // between leaves that behind, and one killed while it took a dead writer's lock away leaves the mark
    // of that. Under the lock no writer is in between.
    ::unlink((name + ".rmlock").c_str());
    // A hive emptied is taken away just after it is written: one killed in between holds nothing.
    struct stat written {};
    if (::lstat(file_.c_str(), &written) == 0 && S_ISREG(written.st_mode) && written.st_size == 0) ::unlink(file_.c_str());
    const QFileInfo hive(QString::fromStdString(file_));
    for (const QFileInfo& temp : hive.dir().entryInfoList({hive.fileName() + ".??????"}, QDir::Files | QDir::Hidden | QDir::System))
        ::unlink(temp.filePath().toStdString().c_str());
    lock.unlock();
}

void RegistryStore::RemoveEmptyDeadLock(const std::string& name)
{
    // Killed between creating the lock and writing its process into it, a writer leaves an empty lock
    // that every later writer waits half a minute for. A live writer holds a file lock on it.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_size == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        ::unlink(name.c_str());
    ::close(fd);
}
