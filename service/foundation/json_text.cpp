#include "service/foundation/json_text.h"

#include <exception>
#include <memory>

namespace quorvex {

bool parse_json(const std::string& text, Json::Value& out, std::string* error) noexcept
{
    try {
        Json::CharReaderBuilder builder;
        builder["stackLimit"] = kMaxJsonDepth + 1;  // the reader counts the innermost value as a level
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            if (error) *error = errors;
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const std::exception& e) {  // nesting past the stack limit, or no memory
        if (error) *error = e.what();
        return false;
    }
}

std::string compact_json_text(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

}  // namespace quorvex
