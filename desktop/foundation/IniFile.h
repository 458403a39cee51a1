#pragma once
// The desktop's INI engine: a whole INI text held in memory as ordered lists, so that sections, keys and
// comments keep their order through a read and a write. Names are compared with the ASCII letters folded,
// and keep the form in which they were first added. The engine takes no lock: a caller that shares a
// file with another process locks around its calls (CEnvironment does).
//
// A line that begins with a control character (a tab, a stray byte) is not taken: reading passes it over
// and keeps it in BadLines, so that one bad line never makes a whole file unreadable. A UTF-8 byte-order
// mark at the start of the file is skipped.

#include <cstdint>
#include <string>
#include <vector>

class CIniFile {
public:
    explicit CIniFile(std::string path = std::string());
    virtual ~CIniFile() = default;

    void SetPath(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

    // Adds what the file holds to memory (nothing is emptied first). False when the file cannot be read
    // or no section exists afterwards.
    bool ReadFile();
    // Adds what the text holds, as ReadFile does for a file's content.
    bool ReadText(const std::string& text);
    // Replaces the file with the memory image, atomically (a temporary file renamed over it); a new file
    // is readable by its owner only.
    bool WriteFile() const;
    std::string Render() const;  // the text WriteFile writes
    void Clear();

    int32_t FindSection(const std::string& section) const;
    int32_t FindKeyInSection(int32_t section, const std::string& key) const;
    int32_t AddSection(const std::string& section);

    std::string GetValue(const std::string& section, const std::string& key, const std::string& def = "") const;
    int32_t GetValueI(const std::string& section, const std::string& key, int32_t def = 0) const;
    bool GetValueB(const std::string& section, const std::string& key, bool def = false) const;
    double GetValueF(const std::string& section, const std::string& key, double def = 0.0) const;
    // sscanf of the value (default ""): the number of items converted, 0 for an empty or missing value.
    int32_t GetValueScan(const std::string& section, const std::string& key, const char* format, ...) const
        __attribute__((format(scanf, 4, 5)));

    bool SetValue(const std::string& section, const std::string& key, const std::string& value, bool create = true);
    bool SetValueI(const std::string& section, const std::string& key, int32_t value);
    bool SetValueB(const std::string& section, const std::string& key, bool value);
    bool SetValueF(const std::string& section, const std::string& key, double value);
    bool SetValueFormat(const std::string& section, const std::string& key, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    bool DeleteValue(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    int32_t SectionCount() const { return static_cast<int32_t>(sections_.size()); }
    std::string SectionName(int32_t section) const;
    int32_t KeyCount(int32_t section) const;
    int32_t KeyCount(const std::string& section) const { return KeyCount(FindSection(section)); }
    std::string KeyName(int32_t section, int32_t key) const;
    std::string KeyName(const std::string& section, int32_t key) const { return KeyName(FindSection(section), key); }
    std::string GetValueAt(int32_t section, int32_t key, const std::string& def = "") const;
    void SetValueAt(int32_t section, int32_t key, const std::string& value);

    void AddHeaderComment(const std::string& text) { headerComments_.push_back(text); }
    int32_t HeaderCommentCount() const { return static_cast<int32_t>(headerComments_.size()); }
    std::string HeaderCommentAt(int32_t index) const;
    bool DeleteHeaderComment(int32_t index);

    int32_t SectionCommentCount(int32_t section) const;
    int32_t SectionCommentCount(const std::string& section) const { return SectionCommentCount(FindSection(section)); }
    bool AddSectionComment(int32_t section, const std::string& text);
    bool AddSectionComment(const std::string& section, const std::string& text)
    {
        return AddSectionComment(FindSection(section), text);
    }
    std::string SectionCommentAt(int32_t section, int32_t index) const;
    std::string SectionCommentAt(const std::string& section, int32_t index) const
    {
        return SectionCommentAt(FindSection(section), index);
    }
    bool DeleteSectionComment(int32_t section, int32_t index);
    bool DeleteSectionComment(const std::string& section, int32_t index)
    {
        return DeleteSectionComment(FindSection(section), index);
    }
    bool ClearSectionComments(int32_t section);
    bool ClearSectionComments(const std::string& section) { return ClearSectionComments(FindSection(section)); }

    // The lines that the reads so far passed over, as they stood.
    const std::vector<std::string>& BadLines() const { return badLines_; }

    static std::string FoldCase(std::string text);
    // "%f" and atof, in every locale: the file always holds a decimal point.
    static std::string FormatDouble(double value);
    static double ParseDouble(const std::string& text);

private:
    struct Section {
        std::vector<std::string> keyNames;
        std::vector<std::string> values;
        std::vector<std::string> comments;
    };

    bool NamesEqual(const std::string& a, const std::string& b) const;
    void ReadLine(const std::string& line, std::string& current);
    bool ValidSection(int32_t section) const { return section >= 0 && section < SectionCount(); }

    bool caseInsensitive_ = true;
    std::string path_;
    std::vector<Section> sections_;
    std::vector<std::string> sectionNames_;
    std::vector<std::string> headerComments_;
    std::vector<std::string> badLines_;
};
