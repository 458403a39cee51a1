// The roots the installer's runs play in lie in a folder in memory when the machine has one: every
// setup renames its files over older ones, which on a disk file system starts their write-back each
// time, and the tests that kill a run after each of its changes or play random sequences spent a
// third of their time on it. What the setups leave is compared the same way.

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class ScratchInMemory : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::filesystem::is_directory(kInMemory)) tmpdir_ = std::make_unique<test_support::scoped_env>("TMPDIR", kInMemory);
    }
    void TearDown() override { tmpdir_.reset(); }

private:
    static constexpr const char* kInMemory = "/dev/shm";
    std::unique_ptr<test_support::scoped_env> tmpdir_;
};

[[maybe_unused]] ::testing::Environment* const kScratch = ::testing::AddGlobalTestEnvironment(new ScratchInMemory);

}  // namespace
