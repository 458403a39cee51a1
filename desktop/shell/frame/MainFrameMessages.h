#pragma once
// The main window's private messages and in-process records, by the numbers the windows agreed on.

#include <cstdint>

namespace frame_msg {

constexpr uint32_t WM_PRE_OUTDIAL_END = 1227;
constexpr uint32_t WM_PAGE_EVENT = 1228;  // lParam: const std::string* valid during the call
constexpr uint32_t WM_VIEW_ADDRESS = 1525;
constexpr uint32_t WM_NET_STATUS = 1625;  // wParam: std::string* the frame deletes
constexpr uint32_t WM_SEND_TEXT_CHAT = 1679;
constexpr uint32_t WM_WEB_MAKE_CALL_SEND_CALLER = 1687;
constexpr uint32_t kFirstPageMessage = 1690;  // 1690 to 1716: the pages' requests
constexpr uint32_t WM_OUTDIAL_OPEN_URL = 1693;  // wParam: the call id, valid during the call
constexpr uint32_t WM_WEB_OPEN_URL_DEFAULT_BROWSER = 1697;
constexpr uint32_t WM_WEB_QUERY_FREE_AGENTS = 1699;
constexpr uint32_t WM_OPEN_URL_NEW_TAB = 1709;
constexpr uint32_t WM_WEB_WECHAT_MSG_CLEAR = 1710;  // wParam: the call id, valid during the call; lParam: the flag
constexpr uint32_t WM_WEB_WECHAT_MSG_TRANSPORT = 1711;  // lParam: a WebChatNotice* the window deletes, or 0
constexpr uint32_t kLastPageMessage = 1716;
constexpr uint32_t WM_AGENT_STATE = 1735;
constexpr uint32_t WM_QUEUE_COUNT = 1737;
constexpr uint32_t WM_CLOCK_TICK = 1747;
constexpr uint32_t WM_SMS_RESULT_100 = 1754, WM_SMS_RESULT_101 = 1755;
constexpr uint32_t WM_WEB_REDIRECT = 2234;
constexpr uint32_t WM_DIAL_PENDING = 7035;
constexpr uint32_t WM_COMMAND = 0x0111;  // wParam: the command id

// WM_COPYDATA records; in process they carry their values, never raw pointers into other memory.
constexpr uint32_t COPYDATA_AGENT_CHOSEN = 256;
constexpr uint32_t COPYDATA_FREE_AGENTS = 257;
constexpr uint32_t COPYDATA_SET_DIAL_NUMBER = 259;
constexpr uint32_t COPYDATA_CALL_DELIVERED = 260;
constexpr uint32_t COPYDATA_OPEN_URL = 265;
constexpr uint32_t COPYDATA_TALKING_AGENTS = 266;
constexpr uint32_t COPYDATA_WEB_MAKE_CALL = 268;
constexpr uint32_t COPYDATA_BRIDGE_COMMAND = 269;
constexpr uint32_t COPYDATA_SYSTEM_MESSAGE = 1757;

}  // namespace frame_msg
