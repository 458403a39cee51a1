#include "service/session/service.h"

#include "service/foundation/Logging.h"
#include "service/foundation/Timer.h"

#include <utility>

namespace quorvex {

service::service(const std::vector<std::string>& command_line, std::string access_code,
                 std::shared_ptr<call_actions> calls)
    : iface(this, "0")
{
    agent = std::make_shared<quorvex::agent>(&iface, this, command_line, std::move(access_code));
    agent->calls = std::move(calls);
    agent->set_control_transport(iface.transport());
    set_handler([this](const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                       const char* data, int32_t length, uint32_t ip, uint16_t port) {
        on_transport_msg(transport, msg_class, msg_type, data, length, ip, port);
    });
}

service::~service()
{
    set_handler(nullptr);
    agent.reset();
}

void service::on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                               int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    agent->dispatch(transport, msg_class, msg_type, data, length, ip, port);
}

void service::run()
{
    Timer::start([this](timer_service::callback due) { run_in_loop(std::move(due)); });
    agent->start_ocx_heart_beat();
    ipccmsg_loop::run();
    LOG_INFO << "main_loop have stop!";
    Timer::stop();
    LOG_INFO << "timer have stop!";
}

void run_service(const std::vector<std::string>& command_line, std::string access_code,
                 std::shared_ptr<call_actions> calls)
{
    LOG_INFO << "普通进程模式运行.";
    std::unique_ptr<service> s;
    try {
        s = std::make_unique<service>(command_line, std::move(access_code), std::move(calls));
    } catch (...) {
        LOG_INFO << "启动服务失败请检查端口是否被占用";
    }
    if (!s) return;
    s->run();
}

}  // namespace quorvex
