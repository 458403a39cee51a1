// Orvantel installed, then Second; Orvantel's upgrade to its newer version killed after each of its
// changes in turn, then Orvantel uninstalled (which finishes the dead run first): Second keeps every record
// it holds throughout, and once both are gone nothing is left.

#include "sequence_player.h"

using namespace sequences;

namespace {

constexpr int kOrvantel = 0;
constexpr int kSecond = 1;
constexpr int kShards = 4;  // each plays every fourth change

Step Of(Step::Kind kind, int product, int at = 0, int version = 1) { return {kind, product, at, "", version}; }

class KilledUpgrade : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        installer_test::LoadTexts();
        setups_ = std::make_unique<Setups>(2);
    }
    static void TearDownTestSuite() { setups_.reset(); }

    static std::unique_ptr<Setups> setups_;
};

std::unique_ptr<Setups> KilledUpgrade::setups_;

TEST_P(KilledUpgrade, KeepsTheOtherProductsRecords)
{
    const Setups& setups = *setups_;
    bool killed = true;  // until the upgrade gets past its last change
    for (int at = 1 + GetParam(); killed; at += kShards) {
        Player player(setups, "old.desktop");
        const std::vector<Step> steps{Of(Step::kInstall, kOrvantel), Of(Step::kInstall, kSecond),
                                      Of(Step::kKillInstall, kOrvantel, at, 2), Of(Step::kUninstall, kOrvantel)};
        std::string fault;
        for (const Step& step : steps) {
            fault = player.Play(step);
            if (step.kind == Step::kKillInstall) killed = player.LastKilled();
            if (!fault.empty()) {
                fault = Describe(step, setups.Names()) + ":\n" + fault;
                break;
            }
        }
        std::mt19937 order(1);
        if (fault.empty()) fault = player.End(order);
        EXPECT_EQ(fault, "") << "killed after change " << at;
        if (!fault.empty()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledUpgrade, ::testing::Range(0, kShards));

}  // namespace
