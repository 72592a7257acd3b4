#pragma once
// Static vertex buffers for model meshes. A buffer is made on any thread (the
// scene's loader thread makes them) from a copy of its bytes, with no GL call; the
// drawing thread uploads it at first use and keeps only the GL buffer. Releasing is
// allowed on any thread too: the GL buffer is deleted on the drawing thread by the
// next collect_released().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qv::gfx {

class Mesh_buffers;

class Mesh_buffer {
public:
    size_t size() const { return size_; }
    // Drawing thread: the GL buffer name, uploading the bytes first when needed;
    // 0 when the upload failed.
    unsigned gl_buffer();
    // Drawing thread: the buffer's bytes as the GL holds them (uploading first when
    // needed); false when there is no GL buffer. For checks and tests.
    bool read_back(std::vector<uint8_t>& out);
    bool uploaded() const { return gl_buffer_ != 0; }
    // Any thread; the object must not be used afterwards.
    void release();

private:
    friend class Mesh_buffers;
    Mesh_buffer() = default;
    ~Mesh_buffer() = default;

    Mesh_buffers* owner_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> bytes_;       // until uploaded
    unsigned gl_buffer_ = 0;
};

// The buffers of one GL context. Made and destroyed on the drawing thread while the
// context is current.
class Mesh_buffers {
public:
    Mesh_buffers() = default;
    // Deletes every GL buffer; buffers still held elsewhere lose theirs and are
    // freed by their release.
    ~Mesh_buffers();
    Mesh_buffers(const Mesh_buffers&) = delete;
    Mesh_buffers& operator=(const Mesh_buffers&) = delete;

    // Any thread: a buffer holding a copy of size bytes (size 1 or more).
    Mesh_buffer* create(const void* bytes, size_t size);
    // Drawing thread: deletes what other threads released.
    void collect_released();
    // Buffers made and not yet freed (tests, leak reports).
    int live() const;

private:
    friend class Mesh_buffer;
    void queue_free(Mesh_buffer* buffer);

    mutable std::mutex mutex_;
    std::vector<Mesh_buffer*> live_;
    std::vector<Mesh_buffer*> released_;
    std::atomic<bool> has_released_{false};
};

} // namespace qv::gfx
