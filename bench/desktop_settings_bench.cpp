// The desktop's Config.ini round: load the whole file, change one key, save it under the shared lock
// (re-read, merge, atomic replace), against the service's INI object doing the same round on the same
// file.

#include "bench/peer_ratio.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/PasswordVault.h"
#include "service/foundation/ini_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The keyring is not part of the file round.
class NoVault : public PasswordVault {
public:
    bool Store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
    bool Forget(const std::string&) override { return false; }
};

// A scratch data folder with a full Config.ini, as the desktop writes it on a first run.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_bench_XXXXXX").string();
        path = ::mkdtemp(&pattern[0]) ? pattern : "";
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        config = path + "/Config.ini";
        CEnvironment first;
        first.SetPasswordVault(std::make_shared<NoVault>());
        first.Save(config);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
    std::string config;
};

Folder& folder()
{
    static Folder f;
    return f;
}

void load_save_CEnvironment(benchmark::State& state)
{
    CEnvironment env;
    env.SetPasswordVault(std::make_shared<NoVault>());
    int32_t round = 0;
    for (auto _ : state) {
        env.Load(folder().config);
        env.OnHookDelay = ++round;
        env.Save(folder().config);
    }
}
BENCHMARK(load_save_CEnvironment);

void load_save_ini_file(benchmark::State& state)
{
    int32_t round = 0;
    for (auto _ : state) {
        quorvex::ini_file file(folder().config, folder().path + "/none.ini");
        file.set_int("OutDialMode", "OnHookDelay", ++round);
    }
}
BENCHMARK(load_save_ini_file);

}  // namespace

int main(int argc, char** argv)
{
    return peer_ratio::run(argc, argv, {{"load_save_CEnvironment", "load_save_ini_file"}});
}
