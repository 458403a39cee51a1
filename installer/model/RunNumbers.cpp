/*
 * Reads run numbers back out of journal files on disk, to number the next run and to sort dead
 * runs. RunNumber reads one file, and the other two functions take the highest of its answers over
 * several files. Nothing is kept between calls, so a new run gets a higher number only once
 * earlier runs have written theirs.
 */
#include "installer/model/RunNumbers.h"

#include "installer/model/InstallJournal.h"
#include "installer/model/JournalFolders.h"
#include "installer/model/PathMacros.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <tuple>

uint32_t RunNumber(const std::string& file)
{
    struct stat st {};
    // lstat does not follow links, so a link counts as 0, just like a missing file or a folder.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    InstallJournal journal;
    std::string damaged;
    journal.Deserialize(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
    uint32_t number = 0;
    for (const auto& action : journal.Actions())
        if (const auto* run = dynamic_cast<const iInstallStruct::ActionRun*>(action.get())) number = std::max(number, run->number);
    return number;
}

uint32_t NextRunNumber(const std::string& file)
{
    // For state/product/journal the inner call gives the product's folder, the outer one the state
    // folder.
    const std::string state = FolderOf(FolderOf(file));
    const std::string journalName = PathMacros::GetJournalFileName();
    uint32_t highest = 0;
    for (const std::string& product : JournalProducts(state)) {
        const std::string folder = state + "/" + product;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // A prefix match, so the journal's suffixed files count too: with 4 and 7 found the
            // answer is 8, with none it is 1.
            if (name.rfind(journalName, 0) == 0) highest = std::max(highest, RunNumber(folder + "/" + name));
        }
        ::closedir(dir);
    }
    return highest + 1;
}

namespace {

struct RunOrder {
    uint32_t number = 0;
    struct timespec written {};
};

RunOrder OrderOf(const std::string& journal, const std::vector<std::string>& suffixes)
{
    RunOrder order;
    for (const std::string& suffix : suffixes) {
        const std::string file = journal + suffix;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) continue;
        // Number and time are each the highest over the files, so they may come from different
        // ones.
        order.number = std::max(order.number, RunNumber(file));
        if (std::tie(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) > std::tie(order.written.tv_sec, order.written.tv_nsec))
            order.written = st.st_mtim;
    }
    return order;
}

}  // namespace

std::vector<std::string> NewestRunFirst(std::vector<std::string> journals, const std::vector<std::string>& suffixes)
{
    std::vector<std::pair<RunOrder, std::string>> runs;
    for (std::string& journal : journals) runs.emplace_back(OrderOf(journal, suffixes), std::move(journal));
    const auto later = [](const auto& a, const auto& b) {
        const RunOrder& x = a.first;
        const RunOrder& y = b.first;
        // Unnumbered runs hold 0 and so sort last; the times decide only between equal numbers.
        if (x.number != y.number) return x.number > y.number;
        return std::tie(x.written.tv_sec, x.written.tv_nsec) > std::tie(y.written.tv_sec, y.written.tv_nsec);
    };
    std::stable_sort(runs.begin(), runs.end(), later);
    journals.clear();
    for (auto& run : runs) journals.push_back(std::move(run.second));
    return journals;
}
