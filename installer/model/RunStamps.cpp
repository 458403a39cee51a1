/*
 * Names a run by the tail of its journal's path, makes random tokens, and reads or deletes the
 * stamp kept under that name in the registry store.
 */
#include "installer/model/RunStamps.h"

#include <cstdio>
#include <random>

std::string RunStampName(const std::string& journalFile)
{
    const size_t name = journalFile.rfind('/');
    // "/s/app/j" gives "app/j"; without a second slash the path stays whole. The test for 0 keeps
    // name - 1 from wrapping.
    const size_t folder = name == std::string::npos || name == 0 ? std::string::npos : journalFile.rfind('/', name - 1);
    return folder == std::string::npos ? journalFile : journalFile.substr(folder + 1);
}

std::string NewStampToken()
{
    static std::random_device device;
    char token[33];
    std::snprintf(token, sizeof token, "%08x%08x%08x%08x", device(), device(), device(), device());
    return token;
}

std::optional<std::string> RunStamp(const RegistryStore& machine, const std::string& run)
{
    return machine.GetString(kRunStampsKey, run);
}

void ForgetRunStamp(const std::string& registryFile, const std::string& run)
{
    RegistryStore machine(registryFile);
    if (machine.GetString(kRunStampsKey, run)) machine.DeleteValue(kRunStampsKey, run);
}
