/*
 * Registers the echo as the text-chat role's default answer, and offers two calls that push an ACD
 * message to an agent on demand. The echo depends only on the received line and keeps no state,
 * while both pushes return what push() reports.
 */
#include "tools/platform_sim/platform.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/msg_numbers.h"

// The text-chat server, whose far party answers every chat line with an echo, the ACD's end of a
// text talk, and the platform's request for an agent's logs.

namespace platform_sim {

using namespace quorvex;

void platform::install_text_chat_answers()
{
    get(roles::text_chat).set_default_answer({Class_Client, Type_Client_TextChat}, [](const received_message& m) {
        std::vector<outgoing> out;
        const auto* line = m.as<SIPCCMsg_Client_TextChat>();
        // A message that is not a chat line gets an empty list, so no echo.
        if (line == nullptr) return out;
        auto echo = std::make_shared<SIPCCMsg_Text_TextChat>();
        // The parties are swapped, so "hi" from A to B returns to A as "echo: hi" from B.
        echo->Sender = line->Receiver;
        echo->Receiver = line->Sender;
        echo->ChatWords = "echo: " + line->ChatWords;
        out.push_back(outgoing{echo, nullptr});
        return out;
    });
}

bool platform::release_chat_talk(const std::string& agent, const std::string& call_id, int32_t talk_type)
{
    auto released = std::make_shared<SIPCCMsg_ACD_CallReleased>();
    released->releasedParty = std::string();
    released->chatTalkKey = call_id;
    released->talkType = talk_type;
    return push(roles::acd, agent, released);
}

bool platform::request_log_upload(const std::string& agent, const std::string& description, const std::string& address)
{
    auto request = std::make_shared<SIPCCMsg_FileTransfer_UploadRequest>();
    // Set after construction, so this request carries the start-upload type whatever its
    // constructor chose.
    request->msgType = Type_FileTransfer_StartUpload;
    request->agentId = agent;
    request->description = description;
    request->address = address;
    return push(roles::acd, agent, request);
}

}  // namespace platform_sim
