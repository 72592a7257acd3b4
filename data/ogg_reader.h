#pragma once
// Ogg Vorbis decoding from a buffer in memory (vorbisfile through read, seek and
// tell callbacks). Effects and music are read whole from the archives and decoded
// from there, so the bytes come from files: every header value is checked before
// it sizes or divides anything, a decoding error is reported as one, and no
// decoding loop can run on without making progress.
#include "platform/audio/wave_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The in-memory Ogg file: the data belongs to the caller and must outlive every
// decoder that reads it.
struct Ogg_memory_file {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Callbacks handed to vorbisfile. Reads copy whole items (the last one cut at the
// end of the data); seeks clamp the position to 0..size and refuse an unknown origin.
size_t memory_ov_read(void* buffer, size_t size, size_t count, void* source);
int memory_ov_seek(void* source, int64_t offset, int whence);
long memory_ov_tell(void* source);


// Limits on what a file may ask for.
constexpr uint16_t OGG_MAX_CHANNELS = PCM_MAX_CHANNELS;
constexpr uint32_t OGG_MIN_RATE = PCM_MIN_RATE;
constexpr uint32_t OGG_MAX_RATE = PCM_MAX_RATE;

struct Ogg_stream;  // the vorbisfile stream (ogg_reader.cpp)

// A decoder context: one open stream over one in-memory file.
struct Ogg_context {
    Ogg_memory_file file;
    Wave_format format;
    int64_t total_samples = -1;      // per channel; -1 when the stream cannot tell
    std::unique_ptr<Ogg_stream> stream;

    Ogg_context();
    ~Ogg_context();
    Ogg_context(const Ogg_context&) = delete;
    Ogg_context& operator=(const Ogg_context&) = delete;
    bool is_open() const { return stream != nullptr; }
};

// Opens the stream at the start of the data and fills the format. False, with the
// reason in why, when the data is not Ogg Vorbis, the stream is not seekable, or
// its channels (1 or 2) or rate (8,000 to 192,000 Hz) are outside what is played.
bool ogg_open_memory(const uint8_t* data, size_t size, Ogg_context& context, std::string* why = nullptr);

// Decodes up to length bytes (whole sample frames) into destination. written is
// the number of bytes really decoded: less than length at the end of the stream.
// False on a decoding error (or a later link of a chained file in another format);
// written then still counts only the good bytes before it.
bool ogg_decode(Ogg_context& context, uint8_t* destination, uint32_t length, uint32_t& written);

// Moves the decoder to a sample frame; false when the stream refuses.
bool ogg_seek_sample(Ogg_context& context, double sample);

// The stream's comment strings in order ("TITLE=...", ...).
std::vector<std::string> ogg_read_comments(Ogg_context& context);

// The title of a track: the text after the first '=' of the first comment that
// begins with "TITLE"; empty when there is none or it has no '='. Cut to at most
// max_bytes bytes without splitting a UTF-8 character.
std::string ogg_title_from_comments(const std::vector<std::string>& comments, size_t max_bytes);

// What ogg_fill did: bytes of real audio written; ended when the stream ran out
// (without loop) or could not go on; error when that was a decoding error.
struct Ogg_fill_result {
    uint32_t bytes = 0;
    bool ended = false;
    bool error = false;
};

// Fills length bytes from the decoder's current position. With loop set, the end
// of the stream rewinds to sample 0 and decoding goes on; without, the rest is
// silence. A pass that yields nothing (an empty or broken stream, a refused seek),
// or a decoding error, ends the filling: the rest is silence.
Ogg_fill_result ogg_fill(Ogg_context& context, uint8_t* destination, uint32_t length, bool loop);
