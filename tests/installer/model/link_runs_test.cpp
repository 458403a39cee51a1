// The links' list of runs: an undo killed after it took runs off gets them back in their places, whatever
// others changed on the list since.

#include "installer/model/LinkRuns.h"
#include "installer/model/SystemOperations.h"

#include <gtest/gtest.h>

namespace {

// "Product:found" items, found "-" for none.
std::vector<LinkRun> Runs(std::initializer_list<const char*> items)
{
    std::vector<LinkRun> runs;
    for (const std::string item : items) {
        const std::string found = item.substr(item.find(':') + 1);
        runs.push_back({item.substr(0, item.find(':')), found == "-" ? "" : found == "ours" ? kUrlHandlerFile : found});
    }
    return runs;
}

std::string Text(const std::vector<LinkRun>& runs)
{
    std::string text;
    for (const LinkRun& run : runs)
        text += run.product + ":" + (run.found.empty() ? "-" : run.found == kUrlHandlerFile ? "ours" : run.found) + " ";
    return text;
}

TEST(LinkRuns, TakenRunsGoBackInTheirPlaces)
{
    struct Case {
        const char* what;
        std::vector<LinkRun> before, after, now, expected;
    };
    const Case cases[] = {
        {"a rollback's run, another's run taken off since",
         Runs({"B:-", "A:ours", "B:ours"}), Runs({"B:-", "A:ours"}), Runs({"B:-"}), Runs({"B:-", "B:ours"})},
        {"a run in the middle: the next finds again what it found, a run put on since stays last",
         Runs({"A:-", "B:mine", "C:ours"}), Runs({"A:-", "C:mine"}), Runs({"A:-", "C:mine", "D:ours"}),
         Runs({"A:-", "B:mine", "C:ours", "D:ours"})},
        {"the run after it taken off since",
         Runs({"A:-", "B:mine", "C:ours"}), Runs({"A:-", "C:mine"}), Runs({"A:-"}), Runs({"A:-", "B:mine"})},
        {"an uninstall's runs, all of them",
         Runs({"T:-", "O:ours", "T:ours"}), Runs({"O:-"}), Runs({"O:-", "S:ours"}),
         Runs({"T:-", "O:ours", "T:ours", "S:ours"})},
    };
    for (const Case& c : cases) {
        std::vector<LinkRun> runs = c.now;
        EXPECT_TRUE(PutBackTakenRuns(runs, c.before, c.after)) << c.what;
        EXPECT_EQ(Text(runs), Text(c.expected)) << c.what;
    }
    // A write that did more (a product's runs passed to the one that replaces it) is not undone so.
    std::vector<LinkRun> runs = Runs({"New:-", "B:ours"});
    EXPECT_FALSE(PutBackTakenRuns(runs, Runs({"Old:-"}), Runs({"New:-"})));
    EXPECT_EQ(Text(runs), Text(Runs({"New:-", "B:ours"})));
}

}  // namespace
