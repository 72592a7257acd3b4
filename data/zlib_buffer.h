#pragma once
// Whole-buffer zlib compression (level 1, one zlib stream) and decompression into a
// buffer of exactly the declared size. Used by the archive reader, replay files and
// the network layer's compressed batches.
#include <cstdint>
#include <string>
#include <zlib.h>

// A zlib stream state and the output of the last call. The record owns its output
// buffer (malloc'd) and frees it when destroyed or reused; take_output() hands it over.
struct Zlib_buffer {
    z_stream stream{};
    uint8_t* output = nullptr;
    uint32_t output_size = 0;

    Zlib_buffer() = default;
    Zlib_buffer(const Zlib_buffer&) = delete;
    Zlib_buffer& operator=(const Zlib_buffer&) = delete;
    ~Zlib_buffer() { free_output(); }

    // Frees the output buffer and sets the size to 0.
    void free_output();
    // Gives the output buffer to the caller (who frees it with std::free) and forgets it.
    uint8_t* take_output();
};

// Compresses n bytes at level 1 into r.output (exactly out_size bytes). Fails, with
// the output freed, when zlib reports an error or when the stream does not fit in
// 2 x n bytes: an empty input and very short inputs that zlib cannot shrink fail.
// Callers whose format allows it store such data uncompressed (see
// zlib_compress_fits for a quiet test).
bool compress_buffer(Zlib_buffer& r, const void* input, uint32_t n, uint32_t& out_size);

// Inflates one zlib stream of k bytes into a new buffer of exactly full_size bytes.
// Succeeds only when the stream ends and exactly full_size bytes came out; on
// failure prints one line, frees the output and leaves r.output null.
bool uncompress_buffer(Zlib_buffer& r, uint32_t full_size, const void* input, uint32_t k);
// The same without printing: on failure line holds the line uncompress_buffer prints
// (for callers that say each failure once).
bool uncompress_buffer_quiet(Zlib_buffer& r, uint32_t full_size, const void* input, uint32_t k, std::string& line);

namespace qv {

// The same level-1 stream as compress_buffer, written into out (capacity bytes),
// without any message. Returns the compressed size, or 0 when zlib fails or the
// stream does not fit. The archive packer uses it with capacity n to keep only
// entries that shrink.
uint32_t zlib_compress_into(const void* input, uint32_t n, uint8_t* out, uint32_t capacity);

// The most bytes zlib_compress_into can need for n bytes of input: with this capacity
// the stream always fits.
uint32_t zlib_compress_bound(uint32_t n);

// Inflates one zlib stream of k bytes into out, which it must fill exactly: true
// when the stream is whole, ends and gives exactly size bytes. No message; out may
// hold partial bytes after a failure.
bool zlib_uncompress_into(const void* input, uint32_t k, uint8_t* out, uint32_t size);

} // namespace qv
