#pragma once
// Chat lines between the agent and the platform's text service, the sign-in to and out of a
// call's text channel, one statistics record for the data-collection service, and the platform's
// request for the service's log files.

#include "service/protocol/message_codec.h"

#include <string>

// The text-channel sign-in and sign-out: the one name.
template <class Derived>
struct text_channel_layout : quorvex::wire::message<Derived, SIPCCMsg_Client> {
    std::string UserName;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("UserName", UserName));
    }

protected:
    explicit text_channel_layout(int32_t msg_type)
        : quorvex::wire::message<Derived, SIPCCMsg_Client>(quorvex::Class_Client, msg_type)
    {
    }
};

struct SIPCCMsg_Client_LoginToText : text_channel_layout<SIPCCMsg_Client_LoginToText> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_LoginToText";
    SIPCCMsg_Client_LoginToText() : text_channel_layout(quorvex::Type_Client_LoginToText) {}
};

struct SIPCCMsg_Client_LogoutFromText : text_channel_layout<SIPCCMsg_Client_LogoutFromText> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_LogoutFromText";
    static constexpr bool dumped = false;
    SIPCCMsg_Client_LogoutFromText() : text_channel_layout(quorvex::Type_Client_LogoutFromText) {}
};

// A chat line, sent by the agent or delivered to it: the same fields in both directions.
template <class Derived, class Family>
struct text_chat_layout : quorvex::wire::message<Derived, Family> {
    std::string Sender;
    std::string Receiver;
    std::string ChatWords;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("Sender", Sender));
        f(string_field("Receiver", Receiver));
        f(string_field("ChatWords", ChatWords));
    }

protected:
    text_chat_layout(int32_t msg_class, int32_t msg_type) : quorvex::wire::message<Derived, Family>(msg_class, msg_type) {}
};

struct SIPCCMsg_Client_TextChat : text_chat_layout<SIPCCMsg_Client_TextChat, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_TextChat";
    SIPCCMsg_Client_TextChat() : text_chat_layout(quorvex::Class_Client, quorvex::Type_Client_TextChat) {}
};

struct SIPCCMsg_Text_TextChat : text_chat_layout<SIPCCMsg_Text_TextChat, SIPCCMsg_TextChat> {
    static constexpr const char* dump_name = "SIPCCMsg_Text_TextChat";
    SIPCCMsg_Text_TextChat() : text_chat_layout(quorvex::Class_TextChat, quorvex::Type_Text_TextChat) {}
};

// One statistics record of the call-quality report; the service only sends it.
struct SIPCCMsg_Collect_StatProcess
    : quorvex::wire::message<SIPCCMsg_Collect_StatProcess, SIPCCMsg_DataCollection> {
    static constexpr const char* dump_name = "SIPCCMsg_Collect_StatProcess";
    static constexpr bool dumped = false;

    std::string dataBlock;  // raw bytes
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::string text1;
    int32_t value3 = 0;
    int32_t value4 = 0;
    std::string version = "1.0";
    std::string tableName;
    int32_t value5 = 0;
    std::string recordText;
    std::string text2;

    SIPCCMsg_Collect_StatProcess()
        : message(quorvex::Class_DataCollection, quorvex::Type_Collect_StatProcess)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(block_field("dataBlock", dataBlock));
        if (!f.more()) return;
        f(int32_field("value1", value1));
        f(int32_field("value2", value2));
        f(string_field("text1", text1));
        if (!f.more()) return;
        f(int32_field("value3", value3));
        if (!f.more()) return;
        f(int32_field("value4", value4));
        f(string_field("version", version));
        f(string_field("tableName", tableName));
        if (!f.more()) return;
        f(int32_field("value5", value5));
        if (!f.more()) return;
        f(string_field("recordText", recordText));
        if (!f.more()) return;
        f(string_field("text2", text2));
    }

    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        value1 = 0;
        value2 = 0;
        text1.clear();
    }
};

// The platform's request for the service's log files; the agent decodes a start-upload message
// (type 825) with this layout and keeps the class and type it received.
struct SIPCCMsg_FileTransfer_UploadRequest
    : quorvex::wire::message<SIPCCMsg_FileTransfer_UploadRequest, SIPCCMsg_FileTransfer> {
    static constexpr const char* dump_name = "SIPCCMsg_FileTransfer_UploadRequest";
    static constexpr bool dumped = false;

    std::string agentId;
    std::string description;  // the time range of the logs asked for
    std::string address;
    std::string uploadText;   // carried, not read

    SIPCCMsg_FileTransfer_UploadRequest()
        : message(quorvex::Class_FileTransfer, quorvex::Type_FileTransfer_UploadRequest)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentId", agentId));
        f(string_field("description", description));
        f(string_field("address", address));
        f(string_field("uploadText", uploadText));
    }
};
