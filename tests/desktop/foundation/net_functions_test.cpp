/*
 * Checks the network helpers: which address texts count as private, which datagrams belong to the
 * application, how names resolve and how addresses and ports convert. Resolution takes the lookup
 * as a parameter, so a test can hand it an empty or a two-address result.
 */
#include "desktop/foundation/NetFunctions.h"

#include "desktop/foundation/Globals.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace {

TEST(NetFunctions, PrivateAddresses)
{
    for (const char* address : {"10.1.2.3", "172.16.0.1", "172.31.255.254", "192.168.0.1"})
        EXPECT_TRUE(IsPrivateIp(address)) << address;
    // 172.15 and 172.32 lie just outside the private block 172.16 to 172.31, and "10.1" is refused
    // as an incomplete address despite its first number.
    for (const char* address : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "11.0.0.1", "1.2.3.4", "10.1"})
        EXPECT_FALSE(IsPrivateIp(address)) << address;
}

TEST(NetFunctions, AppDatagrams)
{
    // Thirteen characters, then three zero bytes that fill the array to 16.
    const char creditHeader[16] = "CreditUDP0001";
    EXPECT_FALSE(IsAppDatagram("HartPack", 8));
    EXPECT_FALSE(IsAppDatagram("1234567", 7));
    EXPECT_FALSE(IsAppDatagram(creditHeader, sizeof creditHeader));
    EXPECT_TRUE(IsAppDatagram("HartPac!", 8));
    EXPECT_TRUE(IsAppDatagram("any payload of the application", 30));
}

TEST(NetFunctions, AFailedResolutionIsAFailureAndLogsOneLine)
{
    test_support::temp_dir dir;
    // Set before the first call, so that the log file read below holds the lines of this test
    // alone.
    g_LogDir = dir.path() + "/log/";
    const auto nothing = [](const std::string&) { return std::vector<uint32_t>{}; };
    EXPECT_EQ(ConvertHostName2IP("update.example.invalid", nothing), "");
    const std::string log = test_support::read_file(g_LogDir + "Orvantel_GUI.log");
    EXPECT_NE(log.find("ConvertHostName2IP gethostbyname返回值为空"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    // Of several addresses the first in the list is returned.
    const auto two = [](const std::string&) { return std::vector<uint32_t>{inet_addr("192.0.2.7"), inet_addr("192.0.2.8")}; };
    EXPECT_EQ(ConvertHostName2IP("update", two), "192.0.2.7");
    EXPECT_EQ(ConvertHostName2IP("localhost"), "127.0.0.1");  // from the hosts file, no query leaves
}

TEST(NetFunctions, AddressTextsAndByteOrder)
{
    EXPECT_EQ(IpToString(IpTextToAddress("192.0.2.1")), "192.0.2.1");
    EXPECT_EQ(IpTextToAddress(""), INADDR_NONE);
    EXPECT_EQ(IpTextToAddress("not an address"), INADDR_NONE);
    EXPECT_EQ(NetToHostShort(HostToNetShort(0x1234)), 0x1234);
    EXPECT_EQ(GetMacByArp("not an address"), "");
    EXPECT_EQ(GetAdapterGateway("192.0.2.200"), "");  // no interface has it
}

}  // namespace
