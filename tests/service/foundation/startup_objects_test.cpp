/*
 * Checks the objects that static initialisation leaves ready before main: a capture log record
 * without a file, an empty splitter and the path of the capture folder. The last test builds its
 * own log object in a temporary folder, so the process-wide one stays untouched.
 */
#include "service/foundation/startup_objects.h"

#include "platform/test_support.h"
#include "service/foundation/folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <regex>
#include <string>

TEST(StartupObjects, AreBuiltEmptyBeforeMain)
{
    EXPECT_EQ(quorvex::g_rtcp_log_file.file, nullptr);
    EXPECT_TRUE(quorvex::g_rtcp_log_file.folder_name.empty());
    EXPECT_TRUE(quorvex::g_rtcp_log_file.file_name.empty());
    EXPECT_EQ(quorvex::g_rtcp_log_file.level, 5);
    EXPECT_EQ(quorvex::g_rtcp_log_file.counter, 0);

    EXPECT_TRUE(quorvex::g_voice_patter_spliter.value.empty());
    EXPECT_TRUE(quorvex::g_voice_patter_spliter.children.empty());
}

TEST(StartupObjects, CaptureLogFolderIsTheStartDayUnderTheLogFolder)
{
    // Computed before main from the environment this program was started with.
    const std::string prefix = quorvex::get_log_dir() + "/";
    ASSERT_EQ(quorvex::g_rtcp_log_dir.rfind(prefix, 0), 0u) << quorvex::g_rtcp_log_dir;
    EXPECT_TRUE(std::regex_match(quorvex::g_rtcp_log_dir.substr(prefix.size()), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
}

TEST(StartupObjects, RtcpLogFileClosesAnOpenFileWhenDestroyed)
{
    test_support::temp_dir root;
    int fd = -1;
    {
        quorvex::CRtcpLogFile log;
        log.file = std::fopen((root.path() + "/rtcp.log").c_str(), "a+");
        ASSERT_NE(log.file, nullptr);
        // Kept because the FILE pointer is out of reach once log is destroyed; fcntl on a closed
        // descriptor fails with EBADF.
        fd = fileno(log.file);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}
