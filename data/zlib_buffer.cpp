#include "data/zlib_buffer.h"

#include "platform/os/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* zmessage(const z_stream& s) { return s.msg ? s.msg : "???"; }

// "Z FAIL <code>　<text>" (the separator is a full-width space), as one line.
std::string z_fail_line(int code, const std::string& text) {
    return "Z FAIL " + std::to_string(code) + "　" + text + "\n";
}

// One level-1 deflate of the whole input with the finish flag into out. Returns
// deflate's result; the stream is ended before returning. init_failed tells an
// initialisation failure apart.
int deflate_once(z_stream& s, const void* input, uint32_t n, uint8_t* out, uint32_t capacity, bool& init_failed) {
    s = z_stream{};
    init_failed = false;
    int rc = deflateInit(&s, 1);
    if (rc != Z_OK) {
        init_failed = true;
        return rc;
    }
    s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    s.avail_in = n;
    s.next_out = out;
    s.avail_out = capacity;
    return deflate(&s, Z_FINISH);
}

} // namespace

void Zlib_buffer::free_output() {
    std::free(output);
    output = nullptr;
    output_size = 0;
}

uint8_t* Zlib_buffer::take_output() {
    uint8_t* p = output;
    output = nullptr;
    output_size = 0;
    return p;
}

bool compress_buffer(Zlib_buffer& r, const void* input, uint32_t n, uint32_t& out_size) {
    r.free_output();
    out_size = 0;
    // 2 x n as the stream's room; the size fits in 32 bits only below 2 GiB.
    const uint64_t room64 = 2ull * n;
    if (room64 > UINT32_MAX) {
        qv::console_printf("deflate: %s\n", "input too large");
        return false;
    }
    const auto room = static_cast<uint32_t>(room64);
    auto* buffer = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(room, 1)));
    if (!buffer) {
        qv::console_printf("deflate: %s\n", "out of memory");
        return false;
    }
    bool init_failed;
    int rc = deflate_once(r.stream, input, n, buffer, room, init_failed);
    if (init_failed) {
        std::fprintf(stderr, "deflateInit: error %s\n", zmessage(r.stream));
        std::free(buffer);
        return false;
    }
    if (rc == Z_STREAM_END) {
        const uint32_t used = room - r.stream.avail_out;
        deflateEnd(&r.stream);
        // Shrink to the exact size; when realloc cannot, the larger block serves.
        auto* exact = static_cast<uint8_t*>(std::realloc(buffer, std::max<uint32_t>(used, 1)));
        r.output = exact ? exact : buffer;
        r.output_size = used;
        out_size = used;
        return true;
    }
    if (rc < 0) {
        qv::console_printf("deflate: %s\n", zmessage(r.stream));
    } else if (r.stream.avail_out == 0) {
        // The stream did not fit in twice the input (short data zlib cannot shrink).
        qv::console_write("溢れちゃいました残念\n");
    }
    deflateEnd(&r.stream);
    std::free(buffer);
    return false;
}

bool uncompress_buffer_quiet(Zlib_buffer& r, uint32_t full_size, const void* input, uint32_t k, std::string& line) {
    r.free_output();
    auto* buffer = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(full_size, 1)));
    if (!buffer) {
        line = "inflateInit: out of memory\n";
        return false;
    }
    r.stream = z_stream{};
    if (inflateInit(&r.stream) != Z_OK) {
        line = std::string("inflateInit: ") + zmessage(r.stream) + "\n";
        std::free(buffer);
        return false;
    }
    r.stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    r.stream.avail_in = k;
    r.stream.next_out = buffer;
    r.stream.avail_out = full_size;
    int rc = inflate(&r.stream, Z_FINISH);
    if (rc != Z_STREAM_END) {
        line = z_fail_line(rc, zmessage(r.stream));
        inflateEnd(&r.stream);
        std::free(buffer);
        return false;
    }
    if (r.stream.avail_out != 0) {
        // The stream ended before the declared size was filled: the rest of the
        // buffer would be bytes nobody wrote.
        line = z_fail_line(Z_DATA_ERROR, "stream shorter than its size " + std::to_string(r.stream.total_out) + "/" +
                                             std::to_string(full_size));
        inflateEnd(&r.stream);
        std::free(buffer);
        return false;
    }
    if (inflateEnd(&r.stream) != Z_OK) {
        line = "!Z_OK\n";
        std::free(buffer);
        return false;
    }
    r.output = buffer;
    r.output_size = full_size;
    return true;
}

bool uncompress_buffer(Zlib_buffer& r, uint32_t full_size, const void* input, uint32_t k) {
    std::string line;
    if (uncompress_buffer_quiet(r, full_size, input, k, line)) return true;
    qv::console_write(line);
    return false;
}

namespace qv {

namespace {

// One deflate and one inflate state per thread, made at the first call and reset for
// every later one. Setting a stream up allocates and clears about 270 KB (deflate) or
// 40 KB (inflate); the server compresses two records every frame, and freeing that
// much each time made the allocator hand memory back to the system and take it again,
// page faults and all, in the middle of a frame. A reset stream gives exactly the
// bytes a new one would.
class Reused_streams {
public:
    Reused_streams() = default;
    Reused_streams(const Reused_streams&) = delete;
    Reused_streams& operator=(const Reused_streams&) = delete;
    ~Reused_streams() {
        if (deflate_ready_) deflateEnd(&deflate_);
        if (inflate_ready_) inflateEnd(&inflate_);
    }

    // A level-1 deflate stream at its start, or null when zlib cannot make one.
    z_stream* deflater() {
        if (deflate_ready_) return deflateReset(&deflate_) == Z_OK ? &deflate_ : nullptr;
        deflate_ = z_stream{};
        deflate_ready_ = deflateInit(&deflate_, 1) == Z_OK;
        return deflate_ready_ ? &deflate_ : nullptr;
    }
    // An inflate stream at its start, or null when zlib cannot make one.
    z_stream* inflater() {
        if (inflate_ready_) return inflateReset(&inflate_) == Z_OK ? &inflate_ : nullptr;
        inflate_ = z_stream{};
        inflate_ready_ = inflateInit(&inflate_) == Z_OK;
        return inflate_ready_ ? &inflate_ : nullptr;
    }

private:
    z_stream deflate_{};
    z_stream inflate_{};
    bool deflate_ready_ = false;
    bool inflate_ready_ = false;
};

Reused_streams& thread_streams() {
    static thread_local Reused_streams streams;
    return streams;
}

} // namespace

uint32_t zlib_compress_into(const void* input, uint32_t n, uint8_t* out, uint32_t capacity) {
    z_stream* s = thread_streams().deflater();
    if (!s) return 0;
    s->next_in = static_cast<Bytef*>(const_cast<void*>(input));
    s->avail_in = n;
    s->next_out = out;
    s->avail_out = capacity;
    const int rc = deflate(s, Z_FINISH);
    return rc == Z_STREAM_END ? capacity - s->avail_out : 0;
}

uint32_t zlib_compress_bound(uint32_t n) {
    const uLong bound = compressBound(n);
    return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

bool zlib_uncompress_into(const void* input, uint32_t k, uint8_t* out, uint32_t size) {
    z_stream* s = thread_streams().inflater();
    if (!s) return false;
    s->next_in = static_cast<Bytef*>(const_cast<void*>(input));
    s->avail_in = k;
    s->next_out = out;
    s->avail_out = size;
    const int rc = inflate(s, Z_FINISH);
    return rc == Z_STREAM_END && s->avail_out == 0;
}

} // namespace qv
