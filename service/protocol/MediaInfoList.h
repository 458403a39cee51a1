#pragma once
// The media description of a call: ordered key and value texts ("p" transport, "c" codec, ...).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MediaInfoList {
public:
    using pair = std::pair<std::string, std::string>;

    void Add(std::string key, std::string value) { pairs_.emplace_back(std::move(key), std::move(value)); }
    const std::vector<pair>& Pairs() const { return pairs_; }
    bool Empty() const { return pairs_.empty(); }
    void Clear() { pairs_.clear(); }

    std::string GetValue(const std::string& key) const;
    void GetValues(const std::string& key, std::vector<std::string>& out) const;

    // Wire form: int32 count in network order, then each key and value as NUL-ended texts.
    int32_t Encode(char* dest, size_t capacity) const;  // bytes written, or -1 when it does not fit
    int32_t Decode(const char* src, size_t available);  // bytes read, or -1 (list emptied)
    size_t EncodedLength() const;

    std::string ToString() const;  // "[k=v,k2=v2]"

    bool operator==(const MediaInfoList& other) const { return pairs_ == other.pairs_; }

private:
    std::vector<pair> pairs_;
};
