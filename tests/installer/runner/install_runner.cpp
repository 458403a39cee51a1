// A second installer process for the tests that kill one part-way. It installs the signed payload of
// its setup folder into a root laid out as the tests' installs are; at every report of the install it
// says which on stdout and waits for a line on stdin before it goes on. Errors are answered Abort.
// With "changes" it stops the same way after every change the install makes to the file system (a
// name created, renamed, linked or removed, a file opened to be created): a kill at any moment of the
// install leaves what a kill at one of these stops leaves.
//   install_runner <setup folder> <root> <target folder> <payload key, hex> <language package> [changes]

// The file system calls are taken over here, so the library's inline checking wrappers must not be.
#undef _FORTIFY_SOURCE

#include "desktop/foundation/ResourceLoader.h"
#include "installer/model/InstallSequence.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool stopAtChanges = false;

void Pause(const std::string& what)
{
    std::cout << what << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int Changed(int result, const char* call, const char* path)
{
    if (result < 0 || !stopAtChanges) return result;
    const int saved = errno;
    Pause(std::string("change ") + call + " " + path);
    errno = saved;
    return result;
}

// Opening an existing file changes nothing until it is written, and writes are not stops.
bool Creates(const char* path, int flags)
{
    struct stat st {};
    const int saved = errno;
    const bool creates = (flags & O_CREAT) && ::lstat(path, &st) != 0;
    errno = saved;
    return creates;
}

mode_t ModeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

int Opened(const char* call, const char* path, int flags, mode_t mode)
{
    const auto real = Real<int (*)(const char*, int, ...)>(call);
    if (!Creates(path, flags)) return real(path, flags, mode);
    return Changed(real(path, flags, mode), call, path);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return Changed(real(from, to), "rename", to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return Changed(real(fromDir, from, toDir, to, flags), "renameat2", to);
}

int link(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    return Changed(real(from, to), "link", to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Changed(real(fromDir, from, toDir, to, flags), "linkat", to);
}

int symlink(const char* target, const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("symlink");
    return Changed(real(target, path), "symlink", path);
}

int unlink(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    return Changed(real(path), "unlink", path);
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    return Changed(real(path, mode), "mkdir", path);
}

int rmdir(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("rmdir");
    return Changed(real(path), "rmdir", path);
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened("open64", path, flags, mode);
}

}  // extern "C"

namespace {

class PausingNotify : public IProcessNotify {
public:
    explicit PausingNotify(iInstallStruct::Model& model) : model_(model) {}
    void BeginProgress(int) override { Pause("begin"); }
    void EndInstall(bool success) override
    {
        Pause(success ? "end" : "undo");
        EndInstallJournal(model_, success);
    }
    void StepProgress(int) override { Pause("step"); }
    int ReportError(const std::string& text, bool) override
    {
        std::cerr << "install_runner: " << text << std::endl;
        return kAbort;
    }
    void SetStatusText(const std::string&) override {}
    void SetDescriptionText(const std::string&) override {}
    void BeginFinishing() override { Pause("finishing"); }
    bool IsCancelled() override { return false; }

private:
    iInstallStruct::Model& model_;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && !(argc == 7 && std::string(argv[6]) == "changes")) return 2;
    if (ResourceLoader::GetInstance().Load(argv[5]) < 0) return 2;
    iInstallStruct::Model model(SystemFolders::Below(argv[2]));
    model.publicKey = FromHex(argv[4]);
    if (!model.Load(argv[1])) return 2;
    model.product.macros.targetDir = argv[3];
    model.product.macros.folder = "Orvantel";
    PausingNotify notify(model);
    stopAtChanges = argc == 7;
    return RunInstall(model, notify) ? 0 : 1;
}
