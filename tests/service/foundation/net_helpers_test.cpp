/*
 * Tests the network, text and file version helpers, mostly with tables of inputs and expected
 * results. Address choice, the ARP table and the route table are fed from literals, so those
 * results don't depend on the machine. The version tests write markers into temporary files and
 * also read the marker this program carries itself. IPv4 addresses travel as 32-bit values in
 * network byte order.
 */
#include "service/foundation/file_version.h"
#include "service/foundation/base64.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/net_tables.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// This test program carries the project's version like every program file of the project.
ORVANTEL_FILE_VERSION_MARKER;

namespace {

using quorvex::local_address;

// A file under the temporary folder, removed with the fixture.
class temp_file {
public:
    // mkstemp creates the file under a unique name and leaves it open; that descriptor is closed
    // and the file written by name. The unnamed stream is destroyed at the end of its statement,
    // which flushes the contents before a test reads the path.
    explicit temp_file(const std::string& contents)
    {
        char name[] = "/tmp/net_helpers_test_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        close(fd);
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~temp_file() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The NUL is appended as a character of its own and so counts in the string's size; the reader
// accepts a version only when this NUL ends it.
std::string marker(const std::string& version) { return std::string(ORVANTEL_FILE_VERSION_KEY) + version + '\0'; }

}  // namespace

TEST(IpText, BytesInMemoryReadInOrder)
{
    // Copying the bytes rather than computing a number keeps the check valid whatever the
    // machine's byte order: the first byte in memory is the first part of the text.
    const unsigned char bytes[4] = {192, 168, 0, 1};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(quorvex::ip_to_string(address), "192.168.0.1");
    EXPECT_EQ(quorvex::ip_from_string("192.168.0.1"), address);
}

TEST(IpText, RoundTrips)
{
    for (const char* text : {"0.0.0.0", "127.0.0.1", "10.20.30.40", "255.255.255.254", "1.2.3.4"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(quorvex::ip_to_string(quorvex::ip_from_string(text)), text);
    }
}

TEST(IpText, UnreadableTextGivesAllBitsSet)
{
    for (const char* text : {"", "abc", "1.2.3.256", "1.2.3.4.5", "-1.2.3.4"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(quorvex::ip_from_string(text), INADDR_NONE);
    }
}

TEST(IntToText, Decimal)
{
    EXPECT_EQ(quorvex::int_to_text(0), "0");
    EXPECT_EQ(quorvex::int_to_text(-17), "-17");
    // The smallest value has no positive counterpart in 32 bits, so a conversion that first
    // negates the number would overflow here.
    EXPECT_EQ(quorvex::int_to_text(INT32_MIN), "-2147483648");
}

TEST(PrivateIp, Table)
{
    const struct {
        const char* text;
        bool is_private;
    } cases[] = {
        {"172.15.0.1", false},  {"172.16.0.1", true},    {"172.31.255.255", true}, {"172.32.0.1", false},
        {"10.1.1.1", true},     {"192.169.1.1", false},  {"192.168.1.1", true},    {"127.0.0.1", false},
        {"169.254.1.1", false}, {"10.0.1", false},       {"8.8.8.8", false},       {"", false},
        {"100.1.1.1", false},   {"192.1680.1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvex::is_private_ip(c.text), c.is_private);
    }
}

TEST(Base64Decode, GroupsAndPadding)
{
    // Four characters carry three bytes, and each padding sign takes one away: TWE= gives two
    // bytes, TQ== one. The AP8A row needs an explicit size because its bytes contain NULs.
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {"AP8A", std::string("\0\xFF\0", 3)},
        {"aGVsbG8gd29ybGQ=", "hello world"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"TWFu!TWFu", "Man"},  // stops at a character outside the alphabet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        // The filler makes the last check meaningful: a NUL at out[n] can only have been written
        // by the decoder.
        std::memset(out, 'x', sizeof out);
        // With length 0 the decoder takes the text up to its end; a negative length, tested below,
        // decodes nothing.
        const int32_t n = quorvex::base64_decode(out, c.text, 0);
        ASSERT_EQ(n, static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes);
        EXPECT_EQ(out[n], '\0');
    }
}

TEST(Base64Decode, ExplicitLengthReadsOnlyThatMuch)
{
    char out[8];
    EXPECT_EQ(quorvex::base64_decode(out, "TWFuTWFu", 4), 3);
    EXPECT_STREQ(out, "Man");
    EXPECT_EQ(quorvex::base64_decode(out, "TWFu", -1), 0);
}

TEST(LocalIp, RoutedAddressTowardLoopback)
{
    EXPECT_EQ(quorvex::get_local_ip(inet_addr("127.0.0.1")), "127.0.0.1");
}

TEST(LocalIp, ChoiceWithoutRoute)
{
    const std::string mac = "02-00-00-00-00-01";
    const std::string zero_mac = "00-00-00-00-00-00";
    const std::string gw = "10.0.0.1";
    const struct {
        const char* name;
        std::vector<local_address> addresses;
        const char* chosen;
    } cases[] = {
        {"nothing", {}, "0.0.0.0"},
        {"public with gateway beats private", {{"192.168.1.5", mac, gw}, {"8.8.4.4", mac, gw}}, "8.8.4.4"},
        {"first private with gateway", {{"192.168.1.5", mac, gw}, {"10.0.0.5", mac, gw}, {"9.9.9.9", mac, ""}},
         "192.168.1.5"},
        {"last public without gateway", {{"10.0.0.5", mac, ""}, {"9.9.9.9", mac, ""}, {"8.8.8.8", mac, ""}},
         "8.8.8.8"},
        {"first private without gateway", {{"10.0.0.5", mac, ""}, {"192.168.1.5", mac, ""}}, "10.0.0.5"},
        {"no hardware address: only as the default", {{"8.8.8.8", "", gw}, {"9.9.9.9", zero_mac, gw}}, "8.8.8.8"},
        {"skips addresses without hardware address", {{"8.8.8.8", zero_mac, gw}, {"10.0.0.5", mac, ""}},
         "10.0.0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quorvex::choose_local_ip(c.addresses), c.chosen);
    }
}

TEST(MacAddress, UnknownAddressesGiveEmptyText)
{
    EXPECT_EQ(quorvex::get_mac_address("not an address"), "");
    EXPECT_EQ(quorvex::get_mac_address("198.51.100.231"), "");  // documentation range: never a neighbour
    EXPECT_EQ(quorvex::get_adapter_gateway("198.51.100.231"), "");
    EXPECT_EQ(quorvex::get_adapter_gateway("nonsense"), "");
}

TEST(KernelTables, ArpEntryOfTheAddress)
{
    std::istringstream table(
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.0.2.7        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.0.2.1        0x1         0x2         02:fc:00:00:00:05     *        eth0\n");
    EXPECT_EQ(quorvex::arp_table_hardware_address(table, inet_addr("192.0.2.1")), "02:fc:00:00:00:05");
    // A search that runs to the end of the table leaves the stream failed, and seekg does nothing
    // on a failed stream, so the state is cleared before rewinding.
    table.clear();
    table.seekg(0);
    EXPECT_EQ(quorvex::arp_table_hardware_address(table, inet_addr("192.0.2.7")), "") << "incomplete entry";
    table.clear();
    table.seekg(0);
    EXPECT_EQ(quorvex::arp_table_hardware_address(table, inet_addr("192.0.2.9")), "");
}

TEST(KernelTables, DefaultGatewayOfTheInterface)
{
    const std::string text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t0000000A\t010200C0\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"
        "eth0\t00000000\t020200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const struct {
        const char* interface_name;
        const char* gateway;
    } cases[] = {{"eth0", "192.0.2.2"}, {"eth1", "192.168.1.1"}, {"eth2", "0.0.0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interface_name);
        std::istringstream table(text);
        EXPECT_EQ(quorvex::ip_to_string(quorvex::route_table_default_gateway(table, c.interface_name)), c.gateway);
    }
}

TEST(FileVersion, ThisProgramCarriesTheProjectVersion)
{
    // The path /proc/self/exe leads to the running test binary, which holds a marker because of
    // the macro at the top of this file.
    EXPECT_EQ(quorvex::get_file_version("/proc/self/exe"), ORVANTEL_FILE_VERSION);
    EXPECT_TRUE(std::regex_match(ORVANTEL_FILE_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")));
}

TEST(FileVersion, MarkersInFiles)
{
    const struct {
        const char* name;
        std::string contents;
        const char* version;
    } cases[] = {
        {"plain", "head" + marker("3.2.10.7") + "tail", "3.2.10.7"},
        {"leading zeros", marker("03.02.010.07"), "3.2.10.7"},
        {"largest parts", marker("65535.0.65535.1"), "65535.0.65535.1"},
        {"first valid marker wins", marker("1.2.3") + marker("x") + marker("4.5.6.7") + marker("8.8.8.8"), "4.5.6.7"},
        {"part too large", marker("65536.0.0.1"), ""},
        {"no NUL after it", std::string(ORVANTEL_FILE_VERSION_KEY) + "1.2.3.4", ""},
        {"five parts", marker("1.2.3.4.5"), ""},
        {"no marker", std::string(1000, 'v'), ""},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_file file(c.contents);
        EXPECT_EQ(quorvex::get_file_version(file.path()), c.version);
    }
    EXPECT_EQ(quorvex::get_file_version("/nonexistent/program"), "");
}

TEST(FileVersion, MarkerAcrossReadBoundaries)
{
    constexpr size_t kChunk = 64 * 1024;  // the reader's unit
    // The offset is where the marker starts, so the read boundary falls at different places inside
    // it. At kChunk - 1 only its first byte is in the first chunk, at kChunk it starts the second,
    // and 2 * kChunk - 5 splits it at the second boundary.
    for (size_t offset : {kChunk - 40, kChunk - 22, kChunk - 21, kChunk - 10, kChunk - 1, kChunk, 2 * kChunk - 5}) {
        SCOPED_TRACE(offset);
        const temp_file file(std::string(offset, 'O') + marker("5.6.7.8"));
        EXPECT_EQ(quorvex::get_file_version(file.path()), "5.6.7.8");
    }
}

TEST(NowString, Layout)
{
    EXPECT_TRUE(std::regex_match(quorvex::now_string(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
}
