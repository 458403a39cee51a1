/*
 * Wraps the JsonCpp reader and writer so that malformed text comes back as false rather than as an
 * exception.
 */
#include "service/session/json_text.h"

#include <memory>

namespace quorvex {
namespace {

constexpr int kMaxDepth = 64;

}  // namespace

bool parse_json_text(const std::string& text, Json::Value& value)
{
    value = Json::Value();
    Json::CharReaderBuilder builder;
    // JsonCpp throws once nesting passes this limit, hence the catch below.
    builder["stackLimit"] = kMaxDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return true;
    } catch (const Json::Exception&) {  // nesting past the stack limit
    }
    // A failed parse may have filled part of the value; it is cleared so callers see null.
    value = Json::Value();
    return false;
}

std::string compact_json_text(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

}  // namespace quorvex
