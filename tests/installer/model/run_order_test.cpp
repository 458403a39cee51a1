// Dead runs are undone in the order they began, newest first, by the numbers their journals carry, however
// their files' times lie (a clock set back between runs, files copied back); journals of earlier
// installers, which carry none, began before them and come after, the one written last first.

#include "install_fixture.h"

#include "installer/model/InstallSequence.h"
#include "installer/model/RunNumbers.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace installer_test;
using namespace iInstallStruct;

namespace {

TEST(DeadRunOrder, GoesByTheRunsNumbersNotTheFilesTimes)
{
    LoadTexts();
    TempDir dir;
    PathMacros context(SystemFolders::Below(dir.path()));
    const struct {
        const char* product;
        uint32_t number;  // 0: an earlier installer's journal
        time_t written;
    } runs[] = {{"Early", 1, 4000}, {"Late", 2, 3000}, {"OldLater", 0, 2000}, {"OldEarly", 0, 1000}};
    for (const auto& run : runs) {
        const std::string pending = context.JournalPathFor(run.product) + ".pending";
        fs::create_directories(FolderOf(pending));
        WriteAll(dir / run.product, "written by the run");
        InstallJournal journal;
        if (run.number) journal.Add<ActionRun>(run.number);
        journal.Add<ActionFile>(dir / run.product);
        std::string error;
        ASSERT_TRUE(journal.Save(pending, error)) << error;
        const struct timespec times[2] = {{run.written, 0}, {run.written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pending.c_str(), times, 0), 0);
    }
    const std::string own = context.JournalPathFor("Third");
    EXPECT_EQ(NextRunNumber(own + ".pending"), 3u);
    const Resolution resolution = ResolveUnfinished(own, context);
    std::vector<std::string> undone;
    for (const DeadRun& run : resolution.runs) undone.push_back(run.product);
    EXPECT_EQ(undone, (std::vector<std::string>{"Late", "Early", "OldLater", "OldEarly"}));
    for (const auto& run : runs) EXPECT_FALSE(fs::exists(dir / run.product)) << run.product;
    EXPECT_EQ(NextRunNumber(own + ".pending"), 1u) << "no run is left to come after";
}

}  // namespace
