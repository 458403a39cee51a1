// Any bytes as what a page sends the speech command server: the command looked for, and whether the
// token or the business origin lets it through. A command found is one the server knows; the token
// is only ever taken whole, and empty texts let nothing through.

#include "check.h"
#include "service/speech/HttpServer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string received(reinterpret_cast<const char*>(data), size);
    int32_t id = 0;
    const std::string command = quorvex::HttpServer::find_command(received, id);
    fuzz_check(command.empty() || command == "play" || command == "stop" || command == "pause" || command == "continue",
               "a command is one of the four");
    fuzz_check(!quorvex::HttpServer::permits(received, "", ""), "no token and no origin let nothing through");
    const bool with_token = quorvex::HttpServer::permits(received, "0123456789abcdef0123456789abcdef", "");
    fuzz_check(!with_token || received.find("token=0123456789abcdef0123456789abcdef") != std::string::npos,
               "a token lets through only when the request holds it whole");
    quorvex::HttpServer::permits(received, "", "https://crm.acme.invalid");
    return 0;
}
