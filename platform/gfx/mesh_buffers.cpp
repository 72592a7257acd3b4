/*
 * Keeps vertex bytes in memory until first use, then moves them into a GL buffer. Mesh_buffers
 * lists its buffers as live or released under one mutex; release() only moves a buffer between the
 * lists, and collect_released() does the GL deletion. An owner that is destroyed first detaches
 * the remaining buffers, which then delete themselves on release.
 */
#include "platform/gfx/mesh_buffers.h"

#include <algorithm>
#include <cstring>
#include <epoxy/gl.h>

namespace qv::gfx {

// A first call leaves the buffer bound to GL_ARRAY_BUFFER, but later calls return the name without
// binding, so callers must bind it themselves.
unsigned Mesh_buffer::gl_buffer() {
    if (gl_buffer_) return gl_buffer_;
    glGenBuffers(1, &gl_buffer_);
    if (!gl_buffer_) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, gl_buffer_);
    // Earlier errors must not count against this upload (a lost context may repeat
    // one for ever, so only a few are drained).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size_), bytes_.data(), GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        // bytes_ is kept on failure, so the next call tries the upload again.
        glDeleteBuffers(1, &gl_buffer_);
        gl_buffer_ = 0;
        return 0;
    }
    // Swapping with an empty vector frees the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(bytes_);
    return gl_buffer_;
}

bool Mesh_buffer::read_back(std::vector<uint8_t>& out) {
    out.clear();
    if (!gl_buffer()) return false;
    out.resize(size_);
    glBindBuffer(GL_ARRAY_BUFFER, gl_buffer_);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size_), out.data());
    return true;
}

void Mesh_buffer::release() {
    if (owner_) {
        owner_->queue_free(this);
    } else {
        delete this;  // its buffers object is gone and took the GL buffer with it
    }
}

Mesh_buffers::~Mesh_buffers() {
    // This must come before the lock, as collect_released() takes the same non-recursive mutex.
    collect_released();
    std::lock_guard<std::mutex> lock(mutex_);
    for (Mesh_buffer* b : live_) {
        if (b->gl_buffer_) glDeleteBuffers(1, &b->gl_buffer_);
        b->gl_buffer_ = 0;
        b->owner_ = nullptr;
    }
    live_.clear();
}

Mesh_buffer* Mesh_buffers::create(const void* bytes, size_t size) {
    if (!bytes || size == 0) return nullptr;
    auto* b = new Mesh_buffer;
    b->owner_ = this;
    b->size_ = size;
    b->bytes_.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    std::lock_guard<std::mutex> lock(mutex_);
    live_.push_back(b);
    return b;
}

void Mesh_buffers::queue_free(Mesh_buffer* buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(live_.begin(), live_.end(), buffer);
    if (it != live_.end()) live_.erase(it);
    released_.push_back(buffer);
    has_released_.store(true, std::memory_order_release);
}

void Mesh_buffers::collect_released() {
    // The flag spares the lock when nothing waits. A release that just misses this test is picked
    // up by the next call.
    if (!has_released_.load(std::memory_order_acquire)) return;
    std::vector<Mesh_buffer*> list;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the swap happens under the lock, so releasing threads do not wait for the GL
        // deletions.
        list.swap(released_);
        has_released_.store(false, std::memory_order_release);
    }
    for (Mesh_buffer* b : list) {
        if (b->gl_buffer_) glDeleteBuffers(1, &b->gl_buffer_);
        delete b;
    }
}

int Mesh_buffers::live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Released buffers count until they are collected: 3 live and 2 released give 5.
    return static_cast<int>(live_.size() + released_.size());
}

} // namespace qv::gfx
