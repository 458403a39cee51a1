// A product's install dies at its end with a journal this installer cannot read (a newer installer's, or
// in a folder others can write); another product installs meanwhile; later the dead run becomes readable
// and is rolled back. The product installed meanwhile keeps what it holds, the user's choice made in
// between stays, and once both are gone nothing is left of either. The same rows with the dead run's
// journal readable throughout are the control.

#include "sequence_player.h"

using namespace sequences;

namespace {

constexpr int kOrvantel = 0;
constexpr int kDead = 1;  // the product whose install dies

enum class Unreadable { kNot, kFolderOpened, kNewerInstallers };

struct Row {
    Unreadable unreadable;
    bool deadRolledBackFirst;  // else the product installed meanwhile is uninstalled first
};

std::string Name(const Row& row)
{
    const char* how[] = {"readable", "its folder opened", "a newer installer's"};
    return std::string("journal ") + how[static_cast<int>(row.unreadable)] +
           (row.deadRolledBackFirst ? ", rolled back first" : ", the other uninstalled first");
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const Unreadable unreadable : {Unreadable::kNot, Unreadable::kFolderOpened, Unreadable::kNewerInstallers})
        for (const bool first : {true, false}) rows.push_back({unreadable, first});
    return rows;
}

Step Of(Step::Kind kind, int product, int at = 0, const std::string& handler = "") { return {kind, product, at, handler}; }

class DeadRunLeftAlone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installer_test::LoadTexts(); }

    // The dead run made unreadable as the row says; nothing when it stays readable.
    static std::vector<Step> MadeUnreadable(const Row& row)
    {
        if (row.unreadable == Unreadable::kNot) return {};
        return {Of(Step::kUnreadable, kDead, row.unreadable == Unreadable::kNewerInstallers ? 1 : 0)};
    }
    // The dead run readable again and rolled back by its own setup's start-up.
    static std::vector<Step> RolledBack() { return {Of(Step::kReadable, kDead), Of(Step::kRecover, kDead)}; }

    static std::string Play(Player& player, const std::vector<Step>& steps, const std::vector<std::string>& names)
    {
        for (const Step& step : steps)
            if (std::string fault = player.Play(step); !fault.empty()) return Describe(step, names) + ":\n" + fault;
        return {};
    }
};

// Same launcher and unit names: the install meanwhile is refused while the dead run holds them (its
// journal read or not), and once the dead run is rolled back it installs, and its uninstall leaves nothing.
TEST_F(DeadRunLeftAlone, ItsLaunchersAndUnitStayItsOwnUntilItIsRolledBack)
{
    const Setups setups(2, true);
    for (const Row& row : Rows()) {
        if (!row.deadRolledBackFirst) continue;  // the install meanwhile is refused: there is no other order
        Player player(setups, "old.desktop");
        player.AllowRefusals();
        std::vector<Step> steps{Of(Step::kDieAtTheEnd, kDead)};
        for (const Step& step : MadeUnreadable(row)) steps.push_back(step);
        steps.push_back(Of(Step::kInstall, kOrvantel));
        EXPECT_EQ(Play(player, steps, setups.Names()), "") << Name(row);
        const bool installedMeanwhile = player.Model().Of(setups.Names()[kOrvantel]).installed;
        EXPECT_EQ(installedMeanwhile, row.unreadable == Unreadable::kNot) << Name(row);
        std::vector<Step> after = RolledBack();
        after.push_back(Of(Step::kInstall, kOrvantel));
        EXPECT_EQ(Play(player, after, setups.Names()), "") << Name(row);
        EXPECT_TRUE(player.LastInstallStood()) << Name(row);
        std::mt19937 order(1);
        EXPECT_EQ(player.End(order), "") << Name(row);
    }
}

// The links: the list named old.desktop before the dead install, the user chose mine.desktop after it,
// then Orvantel installed. While Orvantel is installed its links are its own; once it is gone the list
// names mine.desktop, and nothing of the links' record is left.
TEST_F(DeadRunLeftAlone, TheLinksStayWithTheProductInstalledMeanwhileAndTheUsersChoiceComesBack)
{
    const Setups setups(2);
    for (const Row& row : Rows()) {
        Player player(setups, "old.desktop");
        std::vector<Step> steps{Of(Step::kDieAtTheEnd, kDead)};
        for (const Step& step : MadeUnreadable(row)) steps.push_back(step);
        steps.push_back(Of(Step::kChoose, kOrvantel, 0, "mine.desktop"));
        steps.push_back(Of(Step::kInstall, kOrvantel));
        const std::vector<Step> rolledBack = RolledBack();
        const Step uninstall = Of(Step::kUninstall, kOrvantel);
        if (row.deadRolledBackFirst) {
            steps.insert(steps.end(), rolledBack.begin(), rolledBack.end());
            steps.push_back(uninstall);
        } else {
            steps.push_back(uninstall);
            steps.insert(steps.end(), rolledBack.begin(), rolledBack.end());
        }
        EXPECT_EQ(Play(player, steps, setups.Names()), "") << Name(row);
        std::mt19937 order(1);
        EXPECT_EQ(player.End(order), "") << Name(row);
    }
}

}  // namespace
