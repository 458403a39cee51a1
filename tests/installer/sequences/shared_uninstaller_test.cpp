// The uninstaller all products share stays while a product whose uninstall entry starts it stays
// installed, whether or not that product's journals can be read, and a setup puts back one that is gone.

#include "sequence_player.h"

using namespace sequences;
namespace fs = std::filesystem;

namespace {

constexpr int kOrvantel = 0;
constexpr int kSecond = 1;
constexpr int kEarlyChange = 17;  // Orvantel's run again has let go of its counts, and no more

Step Of(Step::Kind kind, int product, int at = 0) { return {kind, product, at, ""}; }

std::string Uninstaller(const Player& player) { return player.Root() + "/state/Orvantel/uninst001/uninst"; }

class SharedUninstaller : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installer_test::LoadTexts(); }
};

// Orvantel installed; its setup run again and killed early (a dead run that let go of Orvantel's count
// of the uninstaller); its journals a newer installer's, or readable (the control); Second installed and
// uninstalled. Orvantel's entry still starts the uninstaller: it stays.
TEST_F(SharedUninstaller, StaysWhileAProductWhoseEntryStartsItStays)
{
    const Setups setups(2);
    for (const bool unreadable : {true, false}) {
        const std::string row = unreadable ? "Orvantel's journals a newer installer's" : "Orvantel's journals readable";
        Player player(setups, "");
        std::vector<Step> steps{Of(Step::kInstall, kOrvantel), Of(Step::kKillInstall, kOrvantel, kEarlyChange)};
        if (unreadable) steps.push_back(Of(Step::kUnreadable, kOrvantel, 1));
        steps.push_back(Of(Step::kInstall, kSecond));
        steps.push_back(Of(Step::kUninstall, kSecond));
        for (const Step& step : steps) {
            ASSERT_EQ(player.Play(step), "") << row << ": " << Describe(step, setups.Names());
            if (step.kind == Step::kKillInstall) {
                ASSERT_EQ(player.Model().Of("Orvantel").dead, ReferenceModel::Dead::kInstall) << row;
            }
        }
        EXPECT_TRUE(fs::exists(Uninstaller(player))) << row;
        std::mt19937 order(1);
        EXPECT_EQ(player.End(order), "") << row;
    }
}

// The uninstaller of an installed product gone with its folder, as an earlier installer left it: the
// next setup's start, of any product, puts it back, and the product's uninstall then ends clean.
TEST_F(SharedUninstaller, ASetupPutsBackOneThatIsGone)
{
    const Setups setups(2);
    for (const int setup : {kOrvantel, kSecond}) {
        Player player(setups, "");
        ASSERT_EQ(player.Play(Of(Step::kInstall, kOrvantel)), "");
        fs::remove_all(fs::path(Uninstaller(player)).parent_path());
        EXPECT_EQ(player.Play(Of(Step::kRecover, setup)), "") << setups.Names()[setup] << "'s setup";
        EXPECT_TRUE(fs::exists(Uninstaller(player))) << setups.Names()[setup] << "'s setup";
        std::mt19937 order(1);
        EXPECT_EQ(player.End(order), "") << setups.Names()[setup] << "'s setup";
    }
}

}  // namespace
