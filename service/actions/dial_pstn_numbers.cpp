/*
 * Works out what number goes out and which caller number the callee sees. trunk_and_number_step
 * picks a trunk group and puts its prefix on number; send_check_count_for_dail picks a caller
 * number, on its own or with the data center's consent in on_check_and_count_conf. Unless the dial
 * is refused, both ways end in caller_number_done, which goes on to the gateway query or, under
 * hold, to the state request.
 */
#include "service/actions/dial_pstn.h"

#include "service/actions/caller_number_release.h"
#include "service/foundation/Logging.h"
#include "service/foundation/string_utils.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

// The numbers a dial sends, the trunk group and the caller number shown to the callee.

namespace quorvex {
namespace {

// An empty head never matches, so make_real_number does not take an unknown area code for a prefix
// already present.
bool starts_with(const std::string& text, const std::string& head)
{
    return !head.empty() && text.compare(0, head.size(), head) == 0;
}

// A colon in first place does not count: t8:555 has a prefix, :555 has none.
bool has_prefix_colon(const std::string& number)
{
    const size_t colon = number.find(':');
    return colon != std::string::npos && colon >= 1;
}

}  // namespace

int32_t dial_pstn::back_state() const { return under_hold ? Holding : ForeProcess; }

// With an empty head, t8:555 becomes NULL|555; with head 9 it becomes 9|555.
std::string dial_pstn::area_query_number() const
{
    const std::string num = has_prefix_colon(number) ? number.substr(number.find(':') + 1) : number;
    return (out_dial_head.empty() ? std::string("NULL") : out_dial_head) + "|" + num;
}

std::string dial_pstn::gateway_called_number() const
{
    if (number.find(':') == std::string::npos && !out_dial_head.empty()) return out_dial_head + number;
    return number;
}

// Adjusts the leading zero of a mobile number and keeps any trunk prefix. Between different areas
// t8:13000000000 becomes t8:013000000000; within one area the zero is taken off again. Other
// lengths or first digits come back unchanged.
std::string dial_pstn::rewrite_mobile(const std::string& new_phone_no, const std::string& gw_area,
                                      const std::string& callee_area)
{
    const size_t colon = new_phone_no.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : new_phone_no.substr(0, colon + 1);
    const std::string part = number_after_trunk(new_phone_no);
    if (gw_area != callee_area) {
        if (part.size() == 11 && part[0] == '1') return prefix + "0" + part;
    } else if (part.size() >= 12 && part[0] == '0') {
        return prefix + part.substr(1);
    }
    return new_phone_no;
}

std::string dial_pstn::make_real_number() const
{
    std::string result;
    // The gateway's number is final: no area code, head or trunk is added to it.
    if (gateway_reply) {
        result = gateway_reply->newPhoneNo;
        LOG_INFO << "dial_pstn::make_real_number4   " << result;
        return result;
    }
    LOG_INFO << "dial_pstn::make_real_number1   " << number;
    if (number.find(':') != std::string::npos) {
        result = number;
    } else if (is_mobile) {
        result = out_dial_head.empty() ? number : out_dial_head + number;
        if (out_dial_head.empty() && !callee_area_code.empty() && callee_area_code != gw_area_code &&
            result[0] != '0') {
            result = "0" + result;
        }
    } else {
        result = number;
        LOG_INFO << "dial_pstn::make_real_number2   " << result;
        // With gateway area 010, a callee in the same area loses the code: 0105550000 becomes
        // 5550000. A callee in 021 with number 5550000 gets 0215550000. The head goes in front
        // last, unless it equals the callee's area code, which could put the code on twice.
        if (callee_area_code == gw_area_code && starts_with(result, callee_area_code)) {
            result = result.substr(callee_area_code.size());
        } else if (callee_area_code != gw_area_code && !starts_with(result, callee_area_code)) {
            result = callee_area_code + result;
        }
        if (out_dial_head != callee_area_code) result = out_dial_head + result;
    }
    LOG_INFO << "dial_pstn::make_real_number3   " << result;
    if (held_call) {
        // The held call's trunk group comes before the configured default, so both calls use the
        // same group.
        const std::string tg = held_call->get_value(call_key::kTrunkGroupNo);
        if (!tg.empty()) {
            result = tg + ":" + result;
        } else if (!default_trunk_under_hold.empty()) {
            result = default_trunk_under_hold + ":" + result;
        }
    }
    LOG_INFO << "dial_pstn::make_real_number4   " << result;
    return result;
}

void dial_pstn::trunk_and_number_step()
{
    dial_setting& setting = configuration->dialSetting;
    if (under_hold) {
        if (has_prefix_colon(number)) number = number.substr(number.find(':') + 1);
        return;
    }
    // A group matching the callee's area is preferred, else one is drawn at random. With access
    // code 8, number 5550000 becomes t8:5550000.
    if (!setting.do_area_code_match(callee_area_code)) setting.do_rand();
    const std::string code = setting.get_string("trunkAccessCode");
    if (code.empty()) return;
    if (number.find(':') == std::string::npos) {
        number = "t" + code + ":" + number;
    } else {
        LOG_INFO << "坐席输入时手动指定的t8,t9，就按没有trunksGroups的处理";
        setting.current_group = setting.default_group;
    }
}

void dial_pstn::send_check_count_for_dail()
{
    conf& c = *configuration;
    if (c.gatewayTrunkMode != 0) return caller_number_done();
    LOG_INFO << "网关选中继透传号  send_check_count_for_dail";
    dial_setting& setting = c.dialSetting;
    if (!counts_caller_numbers(c)) {
        pass_through_number = dial_setting::random_number(false, setting.get_string("callerNumbersActive"));
        return caller_number_done();
    }
    setting.do_rand();
    const std::string active = setting.get_string("callerNumbersActive");
    pass_through_number = dial_setting::random_number(true, active);
    // An empty list is not a refusal: the dial goes on without a caller number. A filled list that
    // yields no number means the limits are used up, and the dial is refused.
    if (active.empty()) return caller_number_done();
    if (pass_through_number.empty()) {
        LOG_INFO << "透传号外呼次数或者并发数超额，直接外呼失败";
        return refuse("<LC>STRING_ALL_CALLERNUM_LIMIT</LC>");
    }
    const server_endpoint center = data_center_server(c);
    waiting_ = wait::count;
    send_check_and_count_for_dail(center.ip, center.port, get_transaction(), c.loginSucc.managerID, c.agentAccount,
                                  "", 1, c.departments.empty() ? std::string() : c.departments.front());
}

void dial_pstn::caller_number_done()
{
    if (under_hold) {
        query_agent_state(DialUnderHold);
    } else {
        query_gateway();
    }
}

QUORVEX_HANDLER(dial_pstn::on_check_and_count_conf)
{
    const auto reply = decoded<SIPCCMsg_DataCenter_CheckAndCountForDailConf>(data, length);
    if (!reply) return true;
    // The mark is cleared right after this test, so a duplicate reply cannot run
    // caller_number_done twice.
    if (waiting_ != wait::count) {
        LOG_INFO << "CheckAndCountForDailConf not awaited, ignored";
        return true;
    }
    waiting_ = wait::none;
    conf& c = *configuration;
    c.grantedCallerNumber = reply->callerNum;
    if (reply->result == 0) {
        LOG_INFO << "透传号外呼次数或者并发数超额，直接外呼失败";
        refuse("<LC>STRING_CALLERNUM_OVER_CONCURRENCY</LC>");
        return true;
    }
    if (counts_caller_numbers(c)) {
        // The number must belong to a trunk group or stand in callerNoForSend. If no group has it
        // and the list is 100;200, a reply of 200 passes and 300 refuses the dial.
        bool known = c.dialSetting.set_trunk_by_number(reply->callerNum);
        if (!known) {
            for (const std::string& n : split_string(c.loginSucc.callerNoForSend, ";"))
                if (n == reply->callerNum) known = true;
        }
        if (!known) {
            LOG_INFO << "没有从透传号列表(包含callerforsend字段)中找到datacenter返回的callernum，直接外呼失败";
            refuse("<LC>STRING_CALLERNUM_NOTFOUND</LC>");
            return true;
        }
        pass_through_number = reply->callerNum;
    }
    caller_number_done();
    return true;
}

}  // namespace quorvex
