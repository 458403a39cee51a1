#pragma once
// The registry store: one INI file per hive, each registry key a group of it. Key paths are written
// with backslashes as in the registry ("SOFTWARE\orvantel\Name"). A key exists while it holds a value or
// a sub-key; a created key holds its default value "@" (empty until set), as .reg files name it. A hive
// left without keys is removed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QSettings;

// Told of every change of a value before it is made, with the value before and after (none: there is
// none), and then whether the changes told were made. A false answer stops the change. A value it
// stamps the changes told with is saved in the same write as they are.
class RegistryRecorder {
public:
    struct Stamp {
        std::string key;
        std::string name;
        std::string value;
    };
    virtual bool WillChange(const std::string& key, const std::string& name, const std::optional<std::string>& before,
                            const std::optional<std::string>& after) = 0;
    virtual std::optional<Stamp> StampOfChanges() const = 0;
    virtual void Changed(bool made) = 0;

protected:
    ~RegistryRecorder() = default;
};

class RegistryStore {
public:
    static constexpr const char* kDefaultValue = "@";

    // With a recorder, every change of a value is told to it first.
    explicit RegistryStore(std::string file, RegistryRecorder* recorder = nullptr)
        : file_(std::move(file)), recorder_(recorder)
    {
    }

    // The hive files' folder: $ORVANTEL_REGISTRY_DIR, else $XDG_CONFIG_HOME/Orvantel/registry.
    static std::string DefaultFolder();

    const std::string& File() const { return file_; }
    bool CreateKey(const std::string& key);  // opens or creates; false when the file cannot be written
    bool CreateKeys(const std::vector<std::string>& keys);  // in one write of the file
    bool KeyExists(const std::string& key) const;
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    bool SetDword(const std::string& key, const std::string& name, uint32_t value);
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    std::optional<uint32_t> GetDword(const std::string& key, const std::string& name) const;
    bool DeleteValue(const std::string& key, const std::string& name);
    std::vector<std::string> SubKeys(const std::string& key) const;
    // True when every value of the hive lies below key.
    bool HoldsOnly(const std::string& key) const;
    // A plain delete: false, and nothing removed, while the key still has sub-keys or is missing.
    bool DeleteKey(const std::string& parent, const std::string& sub);
    // A writer killed part-way leaves its lock file and its temporary copy beside the hive: the lock
    // goes once its process is gone (an empty one, its writer dead before it named itself, once no
    // process holds it), then the copy, and a hive left empty.
    void RemoveLeftovers() const;

private:
    static void RemoveEmptyDeadLock(const std::string& name);
    bool Noted(const std::string& key, const std::string& name, const std::optional<std::string>& after) const;
    bool Told(bool made) const;  // tells the recorder; answers made
    void Stamped(QSettings& store) const;  // the recorder's stamp joins the write

    std::string file_;
    RegistryRecorder* recorder_ = nullptr;
};
