// The files the platform helpers open are close-on-exec, and their streams read and write as the
// standard ones do.

#include "platform/file_streams.h"
#include "platform/files.h"

#include "support/inherited_handles.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(FileHandles, NoneIsLeftOpenInAProgramStartedMeanwhile)
{
    const test_support::temp_dir dir;
    const std::string path = dir.path() + "/file";
    test_support::write_file(path, "text");
    struct Case {
        std::string what;
        std::function<bool()> open_and_look;  // true when it opened and nothing new is inheritable
    };
    // Taken first, so that handles the test program itself was started with do not count against
    // the helpers.
    const std::vector<std::string> before = inherited_handles::inheritable("/proc/self");
    const auto unchanged = [&] { return inherited_handles::inheritable("/proc/self") == before; };
    std::vector<Case> cases;
    for (const char* mode : {"rb", "wb", "a+"}) {
        // mode is captured by value because the loop variable is gone when the case runs; path and
        // unchanged outlive the cases and are held by reference.
        cases.push_back({std::string("a stream, ") + mode, [&, mode] {
                             std::FILE* f = platform::open_stream(path, mode);
                             // Looked at while the stream is still open, and a failed open counts
                             // as a failure, not as nothing inherited.
                             const bool none = f && unchanged();
                             if (f) std::fclose(f);
                             return none;
                         }});
    }
    // The temporary stream lives to the end of the full expression, so the file is still open when
    // unchanged() runs.
    cases.push_back({"an input file", [&] { return platform::input_file(path).good() && unchanged(); }});
    cases.push_back({"an output file", [&] { return platform::output_file(path).good() && unchanged(); }});
    cases.push_back({"a scratch file", [&] {
                         const int fd = platform::open_scratch_file();
                         const bool none = fd >= 0 && unchanged();
                         if (fd >= 0) ::close(fd);
                         return none;
                     }});
    for (const Case& c : cases) EXPECT_TRUE(c.open_and_look()) << c.what;
}

TEST(FileHandles, StreamsReadAndWriteAsTheStandardOnes)
{
    const test_support::temp_dir dir;
    // Each temporary stream below is closed at the end of its statement, so the next one finds its
    // text on disk. The second open empties the file, leaving "one", and the append makes it "one
    // two".
    const std::string path = dir.path() + "/file";
    { platform::output_file(path) << "old text"; }
    { platform::output_file(path) << "one"; }
    { platform::output_file(path, platform::output_file::append) << " two"; }
    platform::input_file in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one two");
    EXPECT_FALSE(platform::input_file(dir.path() + "/missing").good());
    EXPECT_FALSE(platform::output_file(dir.path() + "/no/folder").good());

    const int scratch = platform::open_scratch_file();
    ASSERT_GE(scratch, 0);
    EXPECT_EQ(::write(scratch, "notes", 5), 5);
    std::string text;
    // Writing and reading share one offset, which stands at 5 after the write, so it is moved back
    // to the start first.
    EXPECT_EQ(::lseek(scratch, 0, SEEK_SET), 0);
    EXPECT_EQ(platform::read_all(scratch, text), 0);
    EXPECT_EQ(text, "notes");
    ::close(scratch);
}

}  // namespace
