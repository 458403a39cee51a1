#pragma once
// What a call keeps of its video: the stream lives as long as the call holds it.

namespace quorvex {

class video_stream {
public:
    virtual ~video_stream() = default;
};

}  // namespace quorvex
