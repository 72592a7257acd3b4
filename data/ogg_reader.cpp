/*
 * Decodes Ogg Vorbis data held in memory to 16-bit PCM through vorbisfile. ogg_open_memory has to
 * succeed first: it points the context's Ogg_memory_file at the caller's bytes, gives vorbisfile
 * that struct as its source, checks the format and stores the open stream. Decoding and seeking
 * then move one shared position inside that stream, and ogg_fill drives both to loop a track or
 * pad it with silence. No call takes a lock, so a context must not be used by two threads at once.
 */
#include "data/ogg_reader.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

struct Ogg_stream {
    OggVorbis_File vf{};
};

// Constructor and destructor are defined here because destroying the unique_ptr needs the full
// Ogg_stream, which the header only declares.
Ogg_context::Ogg_context() = default;

Ogg_context::~Ogg_context() {
    // Deleting Ogg_stream does not free what vorbisfile allocated inside vf; ov_clear does, and
    // must run first.
    if (stream) ov_clear(&stream->vf);
}

size_t memory_ov_read(void* buffer, size_t size, size_t count, void* source) {
    auto* f = static_cast<Ogg_memory_file*>(source);
    if (!f || !buffer || size == 0 || f->position >= f->size) return 0;
    const size_t left = f->size - f->position;
    size_t bytes = size * count;
    if (count != 0 && bytes / count != size) bytes = left;  // overflow: as much as there is
    // With size 4, count 3 and 10 bytes left, 10 bytes are copied and (10 + 3) / 4 = 3 items
    // reported.
    bytes = std::min(bytes, left);
    std::memcpy(buffer, f->data + f->position, bytes);
    f->position += bytes;
    // Whole items, the last one cut at the end of the data.
    return (bytes + size - 1) / size;
}

int memory_ov_seek(void* source, int64_t offset, int whence) {
    auto* f = static_cast<Ogg_memory_file*>(source);
    if (!f) return -1;
    int64_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(f->position); break;
    case SEEK_END: base = static_cast<int64_t>(f->size); break;
    default: return -1;
    }
    const int64_t size = static_cast<int64_t>(f->size);
    int64_t target;
    // A sum outside 64 bits is replaced by the end it was heading for, since clamping a wrapped
    // value would land anywhere. With size 100 and position 40, SEEK_CUR by 80 gives 120 and stops
    // at 100; by -50 it gives -10 and stops at 0.
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : size;
    f->position = static_cast<size_t>(std::clamp<int64_t>(target, 0, size));
    return 0;
}

long memory_ov_tell(void* source) {
    auto* f = static_cast<Ogg_memory_file*>(source);
    return f ? static_cast<long>(f->position) : -1;
}

namespace {

// Adapts the signature: ogg_int64_t and int64_t may be different types of the same width, and a
// callback pointer must match exactly.
int memory_ov_seek_cb(void* source, ogg_int64_t offset, int whence) {
    return memory_ov_seek(source, static_cast<int64_t>(offset), whence);
}

int memory_ov_close(void*) { return 0; }

void set_why(std::string* why, const char* text) {
    if (why) *why = text;
}

bool format_allowed(const vorbis_info* info, std::string* why) {
    if (!info) {
        set_why(why, "no stream information");
        return false;
    }
    if (info->channels < 1 || info->channels > OGG_MAX_CHANNELS) {
        set_why(why, "unsupported channel count");
        return false;
    }
    // The limits are compared as signed long, so a negative rate falls below the minimum instead
    // of turning into a huge unsigned one.
    if (info->rate < static_cast<long>(OGG_MIN_RATE) || info->rate > static_cast<long>(OGG_MAX_RATE)) {
        set_why(why, "unsupported sample rate");
        return false;
    }
    return true;
}

} // namespace

bool ogg_open_memory(const uint8_t* data, size_t size, Ogg_context& context, std::string* why) {
    // The old stream reads through context.file, so it is cleared before that struct is
    // overwritten.
    if (context.stream) {
        ov_clear(&context.stream->vf);
        context.stream.reset();
    }
    context.file = Ogg_memory_file{data, data ? size : 0, 0};
    context.format = Wave_format{};
    context.total_samples = -1;
    if (!data || size == 0) {
        set_why(why, "empty file");
        return false;
    }
    // Held in a local until every check has passed, so a failed open leaves the context closed.
    // The failure paths after a successful ov_open_callbacks must call ov_clear themselves.
    auto stream = std::make_unique<Ogg_stream>();
    const ov_callbacks callbacks{memory_ov_read, memory_ov_seek_cb, memory_ov_close, memory_ov_tell};
    // vorbisfile keeps the address of context.file for later reads, so the context must stay in
    // place while its stream is open.
    if (ov_open_callbacks(&context.file, &stream->vf, nullptr, 0, callbacks) != 0) {
        set_why(why, "not an Ogg Vorbis stream");
        return false;  // vorbisfile has freed what it made
    }
    const vorbis_info* info = ov_info(&stream->vf, -1);
    if (!ov_seekable(&stream->vf)) {
        set_why(why, "stream cannot be sought");
        ov_clear(&stream->vf);
        return false;
    }
    if (!format_allowed(info, why)) {
        ov_clear(&stream->vf);
        return false;
    }
    context.format.channels = static_cast<uint16_t>(info->channels);
    context.format.samples_per_sec = static_cast<uint32_t>(info->rate);
    // Two bytes per sample: stereo at 44,100 Hz gives 4 bytes a frame and 176,400 bytes a second.
    context.format.block_align = static_cast<uint16_t>(context.format.channels * 2);
    context.format.avg_bytes_per_sec = context.format.samples_per_sec * context.format.block_align;
    const ogg_int64_t total = ov_pcm_total(&stream->vf, -1);
    context.total_samples = total < 0 ? -1 : static_cast<int64_t>(total);
    context.stream = std::move(stream);
    return true;
}

bool ogg_decode(Ogg_context& context, uint8_t* destination, uint32_t length, uint32_t& written) {
    written = 0;
    if (!context.stream || !destination) return false;
    // An open stream implies a format that passed the checks, so align is not zero in the
    // remainder below.
    const uint32_t align = context.format.block_align;
    length -= length % align;
    while (written < length) {
        int link = 0;
        // The cap keeps want within int; ov_read may return less than asked anyway, and the loop
        // goes on from there.
        const uint32_t want = std::min<uint32_t>(length - written, 1u << 20);
        const long got = ov_read(&context.stream->vf, reinterpret_cast<char*>(destination + written),
                                 static_cast<int>(want), 0, 2, 1, &link);
        if (got == 0) return true;  // end of the stream
        if (got < 0) return false;
        // A chained file whose later link changes the format cannot be played as one stream.
        const vorbis_info* info = ov_info(&context.stream->vf, link);
        // The link is known only after the read, so rejected bytes already lie in destination,
        // uncounted; ogg_fill overwrites them with silence.
        if (!info || info->channels != context.format.channels ||
            info->rate != static_cast<long>(context.format.samples_per_sec))
            return false;
        written += static_cast<uint32_t>(got);
    }
    return true;
}

bool ogg_seek_sample(Ogg_context& context, double sample) {
    if (!context.stream) return false;
    // Written as a negated comparison so that NaN, like a negative value, becomes 0 before the
    // integer conversion.
    if (!(sample >= 0.0)) sample = 0.0;
    return ov_pcm_seek(&context.stream->vf, static_cast<ogg_int64_t>(sample)) == 0;
}

std::vector<std::string> ogg_read_comments(Ogg_context& context) {
    std::vector<std::string> out;
    if (!context.stream) return out;
    const vorbis_comment* vc = ov_comment(&context.stream->vf, -1);
    if (!vc || vc->comments <= 0 || !vc->user_comments) return out;
    for (int i = 0; i < vc->comments; ++i) {
        const char* text = vc->user_comments[i];
        if (!text) continue;
        // The stored length is preferred because a comment may hold zero bytes, at which strlen
        // would stop.
        const int length = vc->comment_lengths ? vc->comment_lengths[i] : static_cast<int>(std::strlen(text));
        out.emplace_back(text, length > 0 ? static_cast<size_t>(length) : 0);
    }
    return out;
}

std::string ogg_title_from_comments(const std::vector<std::string>& comments, size_t max_bytes) {
    for (const std::string& c : comments) {
        // The first comment with this prefix decides, even without an '='; a later one is not
        // tried. The match is case-sensitive, and a comment shorter than five bytes simply
        // differs.
        if (c.compare(0, 5, "TITLE") != 0) continue;
        const size_t eq = c.find('=');
        if (eq == std::string::npos) return {};
        std::string title = c.substr(eq + 1);
        title = title.substr(0, title.find('\0'));
        if (title.size() > max_bytes) {
            // title[cut] is the first byte to be dropped. For "ab" plus a three-byte character and
            // max_bytes 4, bytes 4 and 3 are continuations and byte 2 is the lead, so "ab"
            // remains.
            size_t cut = max_bytes;
            // Step back over UTF-8 continuation bytes so no character is split.
            while (cut > 0 && (static_cast<uint8_t>(title[cut]) & 0xC0) == 0x80) --cut;
            title.resize(cut);
        }
        return title;
    }
    return {};
}

Ogg_fill_result ogg_fill(Ogg_context& context, uint8_t* destination, uint32_t length, bool loop) {
    Ogg_fill_result r;
    // A context that was never opened has block_align 0; 1 avoids dividing by it, and ogg_decode
    // then fails, leaving an all-silent buffer.
    const uint32_t align = context.format.block_align ? context.format.block_align : 1;
    const uint32_t whole = length - length % align;
    bool from_start = false;  // the last decode began at sample 0
    while (r.bytes < whole) {
        uint32_t got = 0;
        const bool ok = ogg_decode(context, destination + r.bytes, whole - r.bytes, got);
        r.bytes += got;
        if (!ok) {
            r.ended = r.error = true;
            break;
        }
        // Tested before rewinding, so a buffer filled exactly at the stream's end leaves the
        // rewind to the next call. A looped 300-byte stream fills 1,000 bytes as 300, 300, 300 and
        // 100.
        if (r.bytes >= whole) break;
        // The stream ended first. Rewinding goes on only while each pass from the
        // start yields something, so the count grows on every turn of the loop.
        if (!loop || (from_start && got == 0) || !ogg_seek_sample(context, 0)) {
            r.ended = true;
            break;
        }
        from_start = true;
    }
    // What was not decoded, and a tail shorter than one frame, is silence.
    std::memset(destination + r.bytes, 0, length - r.bytes);
    return r;
}
