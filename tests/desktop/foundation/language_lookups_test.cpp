// Every language text the programs look up exists in both of their language packages, in the section
// it is looked up in. The lookups are read from the sources: the loader's own calls, and every function
// that hands one of its parameters on to a lookup as the key (the windows' small text helpers), with
// the sections they name as literals or as named constants.

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ORVANTEL_SOURCE_DIR;

struct source_file {
    fs::path path;
    std::string text;  // without comments
    std::map<std::string, std::string> constants;  // the first text each name is given
    std::vector<std::string> includes;             // file names of its own includes ("...")
};

// The text with its comments blanked out; string and character literals are kept whole.
std::string without_comments(const std::string& in)
{
    std::string out = in;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '"' || c == '\'') {
            for (++i; i < out.size() && out[i] != c; ++i)
                if (out[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            for (; i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'); ++i)
                if (out[i] != '\n') out[i] = ' ';
            if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
        }
    }
    return out;
}

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Each name given a text literal ("name = "text"", "name[] = "text"", "name{"text"}"): its first.
std::map<std::string, std::string> named_texts(const std::string& text)
{
    std::map<std::string, std::string> named;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            continue;
        }
        if (text[i] != '"') continue;
        const size_t open = i;
        for (++i; i < text.size() && text[i] != '"'; ++i)
            if (text[i] == '\\') ++i;
        size_t before = text.find_last_not_of(" \t\n", open - 1);
        if (open == 0 || before == std::string::npos || (text[before] != '=' && text[before] != '{')) continue;
        before = text.find_last_not_of(" \t\n", before - 1);
        if (before != std::string::npos && before > 0 && text[before] == ']' && text[before - 1] == '[')
            before = text.find_last_not_of(" \t\n", before - 2);
        if (before == std::string::npos || !is_word(text[before])) continue;
        size_t start = before;
        while (start > 0 && is_word(text[start - 1])) --start;
        named.emplace(text.substr(start, before - start + 1), text.substr(open + 1, i - open - 1));
    }
    return named;
}

std::vector<source_file> sources_of(const fs::path& folder)
{
    std::vector<source_file> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        source_file f{entry.path(), without_comments(test_support::read_file(entry.path().string())), {}, {}};
        f.constants = named_texts(f.text);
        std::istringstream lines(f.text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("#include \"", 0) == 0)
                f.includes.push_back(fs::path(line.substr(10, line.find('"', 10) - 10)).filename().string());
        files.push_back(std::move(f));
    }
    return files;
}

std::string trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\n");
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// The top-level arguments of the call whose "(" is at open, or nothing when it does not close.
std::optional<std::vector<std::string>> call_arguments(const std::string& text, size_t open)
{
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            current += text.substr(start, i - start + 1);
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if ((c == ')' || c == '}' || c == ']') && depth-- == 0) {
            if (!trim(current).empty() || !args.empty()) args.push_back(trim(current));
            return args;
        }
        if (c == ',' && depth == 0) {
            args.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return std::nullopt;
}

std::optional<std::string> string_literal(const std::string& arg)
{
    if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"') return std::nullopt;
    const std::string inside = arg.substr(1, arg.size() - 2);
    if (inside.find_first_of("\"\\") != std::string::npos) return std::nullopt;
    return inside;
}

bool is_identifier(const std::string& arg)
{
    return !arg.empty() && !std::isdigit(static_cast<unsigned char>(arg[0])) &&
           std::all_of(arg.begin(), arg.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; });
}

struct function_head {
    std::string name;  // a lambda's: the variable it is stored in
    std::string params;
};

// The function or lambda whose body holds the text at at: the nearest unclosed "{" before it, and the
// name and parameter list before that brace; nothing for a block of another kind.
std::optional<function_head> enclosing_function(const std::string& text, size_t at)
{
    size_t i = at;
    for (int depth = 0; i-- > 0;) {
        if (text[i] == '}') ++depth;
        if (text[i] == '{' && depth-- == 0) break;
    }
    if (i == std::string::npos) return std::nullopt;
    // Between the parameters and the brace only qualifiers and a return type: const, override, -> T.
    size_t close = text.find_last_of(')', i);
    if (close == std::string::npos ||
        text.find_first_not_of(" \t\n:&*<>-_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", close + 1) < i)
        return std::nullopt;
    size_t open = close;
    for (int depth = 0; open-- > 0;) {
        if (text[open] == ')') ++depth;
        if (text[open] == '(' && depth-- == 0) break;
    }
    if (open == std::string::npos) return std::nullopt;
    size_t end = text.find_last_not_of(" \t\n", open - 1);
    if (end == std::string::npos) return std::nullopt;
    if (text[end] == ']') {  // a lambda: the variable before "= [...]"
        const size_t bracket = text.rfind('[', end);
        end = bracket == std::string::npos ? std::string::npos : text.find_last_not_of(" \t\n", bracket - 1);
        if (end == std::string::npos || text[end] != '=') return std::nullopt;
        end = text.find_last_not_of(" \t\n", end - 1);
    }
    if (end == std::string::npos || !is_word(text[end])) return std::nullopt;
    size_t start = end;
    while (start > 0 && is_word(text[start - 1])) --start;
    return function_head{text.substr(start, end - start + 1), text.substr(open + 1, close - open - 1)};
}

// How a function turns its arguments into a lookup: which argument is the key, and the section,
// either fixed or taken from another argument.
struct lookup_function {
    size_t arity;  // parameters, with those that have defaults
    size_t key_arg;
    std::optional<size_t> section_arg;
    std::string section;

    bool takes(size_t args) const { return args <= arity && args > std::max(key_arg, section_arg.value_or(0)); }
};

// The source files, each with what it can see: its own functions, its header's and its includes'.
class lookup_scan {
public:
    explicit lookup_scan(std::vector<source_file> files) : files_(std::move(files))
    {
        for (const source_file& f : files_) by_name_[f.path.filename().string()].push_back(&f);
    }

    // (section, key) -> the first place that looks it up.
    std::map<std::pair<std::string, std::string>, std::string> lookups;
    // Lookups with a literal key whose section could not be read: the scan would miss them.
    std::vector<std::string> unresolved;

    void run()
    {
        // The loader's own lookups, seen by every file.
        globals_.emplace("GetDesktopString", lookup_function{2, 1, 0, ""});
        globals_.emplace("ResourceLoader::GetInstance().GetString", lookup_function{3, 1, 0, ""});
        // Helpers of helpers: until no new helper appears.
        for (size_t known = 0; known != count_helpers();) {
            known = count_helpers();
            for (const source_file& f : files_) find_helpers(f);
        }
        for (const source_file& f : files_) find_lookups(f);
    }

private:
    using function_table = std::multimap<std::string, lookup_function>;

    size_t count_helpers() const
    {
        size_t n = globals_.size();
        for (const auto& [file, table] : locals_) n += table.size();
        return n;
    }

    // The files whose functions f can call: itself, its header and the project headers it includes,
    // and theirs.
    const std::vector<const source_file*>& visible_from(const source_file& f) const
    {
        std::vector<const source_file*>& seen = visible_[&f];
        if (!seen.empty()) return seen;
        seen.push_back(&f);
        if (const source_file* own = own_header(f); own != nullptr && own != &f) seen.push_back(own);
        for (size_t next = 0; next < seen.size(); ++next) {
            for (const std::string& name : seen[next]->includes) {
                const auto it = by_name_.find(name);
                if (it == by_name_.end()) continue;
                for (const source_file* h : it->second)
                    if (std::find(seen.begin(), seen.end(), h) == seen.end()) seen.push_back(h);
            }
        }
        return seen;
    }
    const source_file* own_header(const source_file& f) const
    {
        const auto it = by_name_.find(f.path.stem().string() + ".h");
        if (it == by_name_.end()) return nullptr;
        for (const source_file* h : it->second)
            if (h->path.parent_path() == f.path.parent_path()) return h;
        return nullptr;
    }

    function_table functions_for(const source_file& f) const
    {
        function_table table = globals_;
        for (const source_file* v : visible_from(f)) {
            const auto it = locals_.find(v->path.string());
            if (it != locals_.end()) table.insert(it->second.begin(), it->second.end());
        }
        return table;
    }

    // A named constant's text: in the file, then in the files it sees, then anywhere when only one
    // text has that name.
    std::optional<std::string> constant(const source_file& f, const std::string& qualified) const
    {
        const auto key = std::make_pair(&f, qualified);
        if (const auto known = constants_.find(key); known != constants_.end()) return known->second;
        return constants_[key] = find_constant(f, qualified);
    }
    std::optional<std::string> find_constant(const source_file& f, const std::string& qualified) const
    {
        const std::string name = qualified.substr(qualified.rfind(':') == std::string::npos ? 0 : qualified.rfind(':') + 1);
        const auto in = [&](const source_file& file) -> std::optional<std::string> {
            const auto& defined = file.constants;
            const auto it = defined.find(name);
            if (it == defined.end()) return std::nullopt;
            return it->second;
        };
        for (const source_file* v : visible_from(f))
            if (auto text = in(*v)) return text;
        std::set<std::string> anywhere;
        for (const source_file& other : files_)
            if (auto text = in(other)) anywhere.insert(*text);
        if (anywhere.size() == 1) return *anywhere.begin();
        return std::nullopt;
    }

    std::optional<std::string> text_of(const source_file& f, const std::string& arg) const
    {
        if (auto literal = string_literal(arg)) return literal;
        if (is_identifier(arg)) return constant(f, arg);
        return std::nullopt;
    }

    // Each call of a known lookup function in f: its arguments and the function.
    template <typename Visit>
    void each_call(const source_file& f, const function_table& table, Visit visit) const
    {
        for (const auto& [name, fn] : table) {
            for (size_t at = f.text.find(name + "("); at != std::string::npos; at = f.text.find(name + "(", at + 1)) {
                if (at > 0 && is_word(f.text[at - 1])) continue;
                const auto args = call_arguments(f.text, at + name.size());
                if (!args || !fn.takes(args->size())) continue;
                visit(at, *args, fn);
            }
        }
    }

    // A function or lambda whose body passes one of its parameters on as a lookup's key.
    void find_helpers(const source_file& f)
    {
        const function_table table = functions_for(f);
        function_table& mine = locals_[f.path.string()];
        each_call(f, table, [&](size_t at, const std::vector<std::string>& args, const lookup_function& fn) {
            const std::optional<function_head> head = enclosing_function(f.text, at);
            if (!head) return;
            const std::string& name = head->name;
            // A helper that falls back to something of its own when the text is missing is no lookup.
            if (f.text.find("kNotFound", at) < f.text.find('}', at)) return;
            std::vector<std::string> params;
            std::stringstream list(head->params);
            for (std::string p; std::getline(list, p, ',');) {
                p = trim(p.substr(0, p.find('=')));
                const size_t start = p.find_last_of(" *&");
                params.push_back(start == std::string::npos ? p : p.substr(start + 1));
            }
            const auto param_index = [&](const std::string& arg) -> std::optional<size_t> {
                for (size_t i = 0; i < params.size(); ++i)
                    if (params[i] == arg) return i;
                return std::nullopt;
            };
            const auto key = param_index(args[fn.key_arg]);
            if (!key) return;
            lookup_function helper{params.size(), *key, std::nullopt, fn.section};
            if (fn.section_arg) {
                if (auto passed = param_index(args[*fn.section_arg])) helper.section_arg = passed;
                else if (auto section = text_of(f, args[*fn.section_arg])) helper.section = *section;
                else return;
            } else if (fn.section.empty()) {
                return;
            }
            const bool exported = f.path.extension() == ".h" || header_declares(f, name, helper.arity);
            function_table& into = exported ? globals_for(f) : mine;
            for (auto [it, end] = into.equal_range(name); it != end; ++it)
                if (it->second.arity == helper.arity) return;
            into.emplace(name, helper);
        });
    }

    // A helper of a .cpp that its header declares (the name with as many parameters) is seen by
    // whoever includes that header.
    bool header_declares(const source_file& f, const std::string& name, size_t arity) const
    {
        const source_file* h = own_header(f);
        if (h == nullptr) return false;
        const std::regex declaration(R"([\w:&*>]\s+)" + name + R"(\s*\(([^()]*)\))");
        for (std::sregex_iterator m(h->text.begin(), h->text.end(), declaration), end; m != end; ++m) {
            const std::string params = trim((*m)[1].str());
            const size_t count = params.empty() ? 0 : static_cast<size_t>(std::count(params.begin(), params.end(), ',')) + 1;
            if (count == arity) return true;
        }
        return false;
    }
    function_table& globals_for(const source_file& f)
    {
        const source_file* h = own_header(f);
        return locals_[(h != nullptr ? h : &f)->path.string()];
    }

    void find_lookups(const source_file& f)
    {
        each_call(f, functions_for(f), [&](size_t at, const std::vector<std::string>& args, const lookup_function& fn) {
            const auto key = string_literal(args[fn.key_arg]);
            if (!key) return;
            const size_t line = static_cast<size_t>(std::count(f.text.begin(), f.text.begin() + static_cast<long>(at), '\n')) + 1;
            const std::string where = fs::relative(f.path, kSource).string() + ":" + std::to_string(line);
            std::optional<std::string> section = fn.section;
            if (fn.section_arg) section = text_of(f, args[*fn.section_arg]);
            if (!section || section->empty()) {
                unresolved.push_back(where + " " + *key);
                return;
            }
            lookups.insert({{*section, *key}, where});
        });
    }

    std::vector<source_file> files_;
    std::map<std::string, std::vector<const source_file*>> by_name_;
    function_table globals_;
    std::map<std::string, function_table> locals_;
    mutable std::map<std::pair<const source_file*, std::string>, std::optional<std::string>> constants_;
    mutable std::map<const source_file*, std::vector<const source_file*>> visible_;
};

// Every (section, key) of a language package's source.
std::set<std::pair<std::string, std::string>> keys_of(const fs::path& ini)
{
    std::set<std::pair<std::string, std::string>> keys;
    std::string section;
    std::istringstream lines(test_support::read_file(ini.string()));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line[0] == '[') section = line.substr(1, line.find(']') - 1);
        else if (line.find('=') != std::string::npos && line.rfind("//", 0) != 0)
            keys.insert({section, line.substr(0, line.find('='))});
    }
    return keys;
}

}  // namespace

TEST(LanguageLookups, EveryTextLookedUpIsInBothPackagesInItsSection)
{
    struct program {
        const char* name;
        const char* folder;
        const char* packages;
    };
    const program programs[] = {
        {"desktop", "desktop", "desktop/resources/language"},
        {"installer", "installer", "installer/resources/language"},
    };
    for (const program& p : programs) {
        SCOPED_TRACE(p.name);
        lookup_scan scan(sources_of(kSource / p.folder));
        scan.run();
        ASSERT_FALSE(scan.lookups.empty());
        EXPECT_EQ(scan.unresolved, std::vector<std::string>{});
        for (const char* language : {"en", "zh"}) {
            const auto keys = keys_of(kSource / p.packages / language / "language.ini");
            for (const auto& [text, where] : scan.lookups)
                EXPECT_TRUE(keys.count(text)) << language << ": [" << text.first << "] " << text.second << " looked up at "
                                              << where;
        }
    }
}

// The chat windows keep their words in a table of their own, one Chinese and one English text a row.
TEST(LanguageLookups, EveryChatTextHasBothLanguages)
{
    const std::string table = test_support::read_file((kSource / "chat/windows/ChatTexts.cpp").string());
    const std::regex row(R"re(\{ChatText::(\w+),\s*\{"([^"]*)",\s*"([^"]*)"\}\})re");
    std::set<std::string> complete;
    for (std::sregex_iterator m(table.begin(), table.end(), row), end; m != end; ++m)
        if ((*m)[2].length() > 0 && (*m)[3].length() > 0) complete.insert((*m)[1]);
    ASSERT_FALSE(complete.empty());
    const std::regex used(R"(ChatText::(\w+))");
    for (const source_file& f : sources_of(kSource / "chat")) {
        if (f.path.filename() == "ChatTexts.cpp" || f.path.filename() == "ChatTexts.h") continue;
        for (std::sregex_iterator m(f.text.begin(), f.text.end(), used), end; m != end; ++m)
            EXPECT_TRUE(complete.count((*m)[1])) << (*m)[1] << " in " << f.path.filename();
    }
}
