#include "installer/model/LinkRuns.h"

#include "installer/model/SharedRecords.h"

#include <algorithm>

namespace {

constexpr char kRunEnd = '\n';
constexpr char kFoundMark = '\t';

std::optional<std::string> DropAt(std::vector<LinkRun>& runs, size_t at)
{
    const std::string found = runs[at].found;
    const bool latest = at + 1 == runs.size();
    if (!latest && runs[at + 1].found == kUrlHandlerFile) runs[at + 1].found = found;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(at));
    if (!latest) return std::nullopt;
    return found;
}

}  // namespace

std::string LinkRecord() { return std::string(kCommonKey) + "\\" + kUrlProtocol; }

std::optional<std::vector<LinkRun>> ReadLinkRuns(RegistryStore& machine)
{
    const std::optional<std::string> text = machine.GetString(LinkRecord(), kLinkRunsValue);
    if (!text) return std::nullopt;
    return ParseLinkRuns(*text);
}

std::vector<LinkRun> ParseLinkRuns(const std::string& text)
{
    std::vector<LinkRun> runs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kRunEnd, start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t mark = line.find(kFoundMark);
        if (mark != std::string::npos) runs.push_back({line.substr(0, mark), line.substr(mark + 1)});
        start = end + 1;
    }
    return runs;
}

size_t RunsOf(const std::vector<LinkRun>& runs, const std::string& product)
{
    const auto of = [&](const LinkRun& run) { return run.product == product; };
    return static_cast<size_t>(std::count_if(runs.begin(), runs.end(), of));
}

bool WriteLinkRuns(RegistryStore& machine, const std::vector<LinkRun>& runs)
{
    if (runs.empty()) return !machine.GetString(LinkRecord(), kLinkRunsValue) || machine.DeleteValue(LinkRecord(), kLinkRunsValue);
    std::string text;
    for (const LinkRun& run : runs) text += run.product + kFoundMark + run.found + kRunEnd;
    return machine.GetString(LinkRecord(), kLinkRunsValue) == text || machine.SetString(LinkRecord(), kLinkRunsValue, text);
}

std::optional<std::string> DropLinkRuns(std::vector<LinkRun>& runs, const std::string& product, bool all)
{
    std::optional<std::string> back;
    if (!all) {
        for (size_t at = runs.size(); at-- > 0;)
            if (runs[at].product == product) return DropAt(runs, at);
        return back;
    }
    // The oldest first, so that each later run of the product takes what the one before found.
    for (size_t at = 0; at < runs.size();) {
        if (runs[at].product != product) {
            ++at;
        } else if (auto found = DropAt(runs, at)) {
            back = found;
        }
    }
    return back;
}

bool PutBackTakenRuns(std::vector<LinkRun>& runs, const std::vector<LinkRun>& before, const std::vector<LinkRun>& after)
{
    std::vector<LinkRun> back = runs;
    size_t kept = 0;  // of after
    size_t at = 0;    // of back
    bool takenJustBefore = false;
    for (const LinkRun& run : before) {
        if (kept < after.size() && after[kept].product == run.product) {
            // Still on the list unless another took it off since; it found what the run taken before it
            // found, and finds again what it found then.
            if (at < back.size() && back[at].product == run.product) {
                if (takenJustBefore && back[at].found == after[kept].found) back[at].found = run.found;
                ++at;
            }
            ++kept;
            takenJustBefore = false;
        } else {
            back.insert(back.begin() + static_cast<std::ptrdiff_t>(at++), run);
            takenJustBefore = true;
        }
    }
    if (kept != after.size()) return false;  // the write did more than take runs off
    runs = std::move(back);
    return true;
}

bool UndoLinkRunsWrite(RegistryStore& machine, const std::string& product, const std::optional<std::string>& origin,
                       const std::optional<std::string>& left, bool made, bool ofAnUndo)
{
    std::vector<LinkRun> runs = ParseLinkRuns(machine.GetString(LinkRecord(), kLinkRunsValue).value_or(""));
    if (ofAnUndo) {
        if (!made || !PutBackTakenRuns(runs, ParseLinkRuns(origin.value_or("")), ParseLinkRuns(left.value_or(""))))
            return true;
    } else {
        // What stands of the run's writes put no run of its own on the list, or an undo killed after it
        // took the run off did so already: the list holds no more of the product's runs than before.
        if (RunsOf(runs, product) <= RunsOf(ParseLinkRuns(origin.value_or("")), product)) return true;
        DropLinkRuns(runs, product, false);
    }
    return WriteLinkRuns(machine, runs);
}

bool PassLinkRuns(RegistryStore& machine, const std::string& from, const std::string& to)
{
    std::optional<std::vector<LinkRun>> runs = ReadLinkRuns(machine);
    if (!runs) return true;
    for (LinkRun& run : *runs)
        if (run.product == from) run.product = to;
    return WriteLinkRuns(machine, *runs);
}
