#include "e2e/e2e_support.h"

#include "platform/process.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using corvane::control;
using e2e::sandbox;
using namespace std::chrono_literals;

namespace {

bool exited_with_zero(control& c, std::chrono::milliseconds limit)
{
    int status = -1;
    return c.wait_for_exit(limit, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

quorvex::link_frame_writer unpark_call()
{
    return quorvex::link_frame_writer(quorvex::Class_FuncCall, quorvex::dispidActionUnPark, "ActionUnPark");
}

}  // namespace

// Without its control's port the service starts up and ends, saying why, with a status of its own.
TEST(ServiceProcess, WithoutArgumentNoServiceIsBuilt)
{
    sandbox box("no_argument");
    control c(nullptr);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, box.env(), false));
    int status = -1;
    ASSERT_TRUE(c.wait_for_exit(10s, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string log = box.log();
    EXPECT_NE(log.find("Quorvex启动."), std::string::npos);
    EXPECT_NE(log.find("Tambra_Client.exe版本号: "), std::string::npos);
    EXPECT_NE(log.find("INFO  exit"), std::string::npos);
    EXPECT_EQ(log.find("普通进程模式运行."), std::string::npos);
    EXPECT_TRUE(c.heart_beats().empty());
}

// --help, -h and --version answer and end: no data folder, no log, no session.
TEST(ServiceProcess, HelpAndVersionRunNoSession)
{
    sandbox box("help");
    for (const char* option : {"--help", "-h", "--version"}) {
        const pid_t pid = platform::spawn(QUORVEX_PROGRAM, {QUORVEX_PROGRAM, option}, platform::environment_with(box.env()));
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
        EXPECT_EQ(box.log(), "") << option;
    }
}

// A second service on the same data folder ends at once, with a status of its own that the control
// can explain; one on a folder of its own runs beside.
TEST(ServiceProcess, OneServicePerDataFolder)
{
    sandbox box("second");
    sandbox other("other");
    control first(nullptr), second(nullptr), beside(nullptr);
    ASSERT_TRUE(first.open() && second.open() && beside.open());
    ASSERT_TRUE(first.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(first.wait_for_heart_beats(1, e2e::kProcessWait));

    ASSERT_TRUE(second.start_service(QUORVEX_PROGRAM, box.env()));
    int status = -1;
    ASSERT_TRUE(second.wait_for_exit(e2e::kProcessWait, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == quorvex::kExitAnotherServiceRuns) << status;
    EXPECT_TRUE(box.wait_for_log("已存在quorvex进程实例，当前进程退出"));

    ASSERT_TRUE(beside.start_service(QUORVEX_PROGRAM, other.env()));
    EXPECT_TRUE(beside.wait_for_heart_beats(1, e2e::kProcessWait));
    EXPECT_TRUE(first.service_running());
    EXPECT_TRUE(beside.service_running());
}

TEST(ServiceProcess, DataFolderThatCannotBeMadeEndsWithAnError)
{
    sandbox box("no_folder");
    control c(nullptr);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, {"ORVANTEL_COMMON_DOCUMENTS=/proc/orvantel"}));
    int status = 0;
    ASSERT_TRUE(c.wait_for_exit(e2e::kProcessWait, status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

// Beats come every 2 s while answered; once the answers stop the service ends by itself 10 to
// about 12 s later, with status 0.
TEST(ServiceProcess, HeartBeatsAndExitAfterTheControlFallsSilent)
{
    sandbox box("silence");
    control c(nullptr);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(c.wait_for_heart_beats(3, 8s));
    const auto beats = c.heart_beats();
    for (size_t i = 1; i < 3; ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(beats[i] - beats[i - 1]);
        EXPECT_GE(gap.count(), 1500);  // a beat may wait for a re-send
        EXPECT_LT(gap.count(), 4000);
    }

    c.set_answer_heart_beats(false);
    const auto last_answer = c.heart_beats().back();
    EXPECT_TRUE(exited_with_zero(c, 20s));
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              last_answer);
    EXPECT_GE(silent.count(), 10000);
    EXPECT_LT(silent.count(), 14500);
    const std::string log = box.log();
    EXPECT_NE(log.find("ocx heart beat time out"), std::string::npos);
    EXPECT_NE(log.find("~~~~~~~~~~~~~~~~quit~~~~~~~~~~~~~~~~~"), std::string::npos);
}

// Calls before the access code and calls from another port never reach a handler.
TEST(ServiceProcess, CallsFromAnotherPortOrBeforeTheAccessCodeAreDropped)
{
    sandbox box("gate");
    control c(nullptr);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.start_service(QUORVEX_PROGRAM, box.env()));
    ASSERT_TRUE(c.wait_for_heart_beats(1, e2e::kProcessWait));

    ASSERT_TRUE(c.call(unpark_call()));
    EXPECT_TRUE(box.wait_for_log("call before the access code dropped, dispidActionUnPark"));

    auto stranger = quorvex::transport_client::create(0, true, "stranger", quorvex::link_scope::loopback);
    quorvex::link_frame_writer init(quorvex::Class_FuncCall, quorvex::dispidInitialize, "Initialize");
    init.put_text(c.access_code());
    stranger->send_raw(init.data(), init.size(), c.service_ip(), c.service_port());
    EXPECT_TRUE(box.wait_for_log("message not from the control dropped, Class_FuncCall, dispidInitialize"));

    ASSERT_TRUE(c.initialize());
    // Past the gate: a query call is answered.
    ASSERT_TRUE(c.call(quorvex::link_frame_writer(quorvex::Class_FuncCall, quorvex::dispidGetManagerID, "GetManagerID")));
    EXPECT_TRUE(c.wait_for_message(
        [](const corvane::link_message& m) {
            return m.msg_class == quorvex::Class_FuncReturn && m.id == quorvex::dispidGetManagerID;
        },
        e2e::kProcessWait));
    EXPECT_EQ(box.log().find(c.access_code()), std::string::npos);
}
