// Random sequences of installs and upgrades, kills, recoveries, uninstalls, the user's own choices, journals
// made unreadable and readable again and setups from a second session, over two and three products, each
// ended (every dead run finished, every product uninstalled) and held against the reference model at
// every step. A failing sequence is shrunk to its shortest form and printed with its seed.
// Each build plays a slice of seeds of its own, named by its commit (ORVANTEL_SEQUENCE_SLICE, set when
// the build is configured), so that the seeds played grow from run to run; every seed that failed once is
// played in every run.
//   ORVANTEL_SEQUENCE_SEED=<n>   the first seed, in place of the slice's (a local run may try other ones)
//   ORVANTEL_SEQUENCES=<n>       sequences per shard

#include "sequence_player.h"

#include <cstdlib>

using namespace sequences;

namespace {

constexpr int kShards = 8;
constexpr int kSequencesPerShard = 100;
// The slices lie above every seed played before slices were: below, the fixed seeds stand for them.
constexpr unsigned kFirstSliceSeed = 100000;
constexpr unsigned kSlices = 40000;
const char* const kHandlers[] = {"mine.desktop", "other.desktop", ""};

// Of an install step, the newer version one time in kNewerOneIn: an upgrade where the product stands.
constexpr int kNewerOneIn = 3;

// Seeds that failed once, played in every run: with upgrades, and those found before upgrades were played
// without them.
const std::vector<unsigned> kFixedSeeds = {41988, 42409, 42834, 44343, 48119, 48259, 49591, 60997, 61130};
const std::vector<unsigned> kFixedSeedsWithoutUpgrades = {1, 4, 12, 17, 49, 57, 83, 127, 165, 172, 174, 202, 250, 413, 519, 549, 841, 1030, 1605, 2084, 2680, 3749, 4726, 7779, 8689, 11371, 12900, 13723, 17138, 17943};

unsigned Setting(const char* name, unsigned fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

struct Sequence {
    int products = 2;
    std::string initialLine;
    std::vector<Step> steps;
    unsigned endOrder = 0;
};

// The versions are drawn apart, so that a seed without upgrades plays the sequence it always played.
Sequence Generate(unsigned seed, const Player::Changes& changes, bool upgrades)
{
    std::mt19937 random(seed);
    std::mt19937 versions(~seed);
    const auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    const auto newer = [&] { return upgrades && std::uniform_int_distribution<int>(0, kNewerOneIn - 1)(versions) == 0; };
    Sequence sequence;
    sequence.products = 2 + pick(2);
    sequence.initialLine = pick(2) ? "old.desktop" : "";
    sequence.endOrder = static_cast<unsigned>(random());
    const int length = 4 + pick(10);
    for (int i = 0; i < length; ++i) {
        Step step;
        step.product = pick(sequence.products);
        step.version = newer() ? 2 : 1;
        const int changesOfInstall = step.version == 1 ? changes.install : changes.upgrade;
        const int roll = pick(100);
        if (roll < 20) {
            step.kind = Step::kInstall;
        } else if (roll < 38) {
            step.kind = Step::kKillInstall;
            step.at = 1 + pick(changesOfInstall);
        } else if (roll < 44) {
            step.kind = Step::kDieAtTheEnd;
        } else if (roll < 50) {
            step.kind = Step::kKillUninstall;
            step.at = 1 + pick(changes.uninstall);
        } else if (roll < 58) {
            step.kind = Step::kRecover;
        } else if (roll < 72) {
            step.kind = Step::kUninstall;
        } else if (roll < 84) {
            step.kind = Step::kChoose;
            step.handler = kHandlers[pick(3)];
        } else if (roll < 90) {
            step.kind = Step::kUnreadable;
            step.at = pick(2);
        } else if (roll < 96) {
            step.kind = Step::kReadable;
        } else {
            step.kind = Step::kSecondSession;
            step.at = 1 + pick(changesOfInstall);
        }
        sequence.steps.push_back(step);
    }
    return sequence;
}

class Sequences : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        installer_test::LoadTexts();
        for (const int products : {2, 3}) setups_[products] = std::make_unique<Setups>(products);
        changes_ = Player::CountChanges(*setups_[2]);
    }
    static void TearDownTestSuite() { setups_.clear(); }

    // The first fault of the sequence, empty when none.
    static std::string Play(const Sequence& sequence)
    {
        Player player(*setups_[sequence.products], sequence.initialLine);
        for (const Step& step : sequence.steps)
            if (std::string fault = player.Play(step); !fault.empty()) return fault;
        std::mt19937 order(sequence.endOrder);
        return player.End(order);
    }

    // The sequence without each step in turn while it still fails, until no step can go.
    static Sequence Shrink(Sequence sequence)
    {
        for (bool shorter = true; shorter;) {
            shorter = false;
            for (size_t at = 0; at < sequence.steps.size(); ++at) {
                Sequence without = sequence;
                without.steps.erase(without.steps.begin() + static_cast<std::ptrdiff_t>(at));
                if (!Play(without).empty()) {
                    sequence = without;
                    shorter = true;
                    --at;
                }
            }
        }
        return sequence;
    }

    static void Try(unsigned seed, bool upgrades = true)
    {
        const Sequence sequence = Generate(seed, changes_, upgrades);
        if (Play(sequence).empty()) return;
        const Sequence shortest = Shrink(sequence);
        const std::vector<std::string>& names = setups_[shortest.products]->Names();
        std::string steps = "the links' line first names \"" + shortest.initialLine + "\"\n";
        for (const Step& step : shortest.steps) steps += "  " + Describe(step, names) + "\n";
        ADD_FAILURE() << "seed " << seed << " (" << shortest.products << " products), shortest form:\n"
                      << steps << "then every dead run finished and every product uninstalled:\n"
                      << Play(shortest);
    }

    static std::map<int, std::unique_ptr<Setups>> setups_;
    static Player::Changes changes_;
};

std::map<int, std::unique_ptr<Setups>> Sequences::setups_;
Player::Changes Sequences::changes_;

TEST_P(Sequences, EndAsTheModelSays)
{
    ASSERT_GT(changes_.install, 0);
    ASSERT_GT(changes_.uninstall, 0);
    ASSERT_GT(changes_.upgrade, 0);
    const unsigned count = Setting("ORVANTEL_SEQUENCES", kSequencesPerShard);
    const unsigned slice = kFirstSliceSeed + static_cast<unsigned>(ORVANTEL_SEQUENCE_SLICE % kSlices) * kShards * count;
    const unsigned first = Setting("ORVANTEL_SEQUENCE_SEED", slice) + static_cast<unsigned>(GetParam()) * count;
    for (unsigned seed = first; seed < first + count && !HasFailure(); ++seed)
        Try(seed);
}

INSTANTIATE_TEST_SUITE_P(Shards, Sequences, ::testing::Range(0, kShards));

class FixedSequences : public Sequences {};

TEST_F(FixedSequences, SeedsThatOnceFailedPass)
{
    for (const unsigned seed : kFixedSeeds) Try(seed);
    for (const unsigned seed : kFixedSeedsWithoutUpgrades) Try(seed, false);
}

}  // namespace
