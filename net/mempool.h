#pragma once
// A fixed pool of blocks, made once and never grown: a stack of free block pointers
// under one lock (innermost of every lock that nests it). A block is zeroed whole
// when it is taken, so nothing of its previous owner's bytes reaches the next one.
// An empty pool fails at once; the line that says so is printed at most once a second.
// Every block carries an in-use mark, so a block released twice, or a pointer that is
// not one of the pool's blocks, is refused instead of corrupting the free stack.
#include "net/rate_line.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

template <class T>
class mempool {
    static_assert(std::is_trivially_copyable_v<T>, "pool blocks are zeroed and copied as bytes");

public:
    explicit mempool(size_t capacity)
        : blocks_(new T[capacity]), stack_(capacity), in_use_(capacity, 0), capacity_(capacity) {
        for (size_t i = 0; i < capacity; ++i) stack_[i] = &blocks_[i];
    }
    mempool(const mempool&) = delete;
    mempool& operator=(const mempool&) = delete;

    // A zeroed block, or null at once when every block is out ("mempool_over!").
    T* alloc() {
        T* p = nullptr;
        bool say = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (used_ == capacity_) {
                ++failures_;
                say = over_line_.allow(qv::monotonic_ms());
            } else {
                p = stack_[used_++];
                in_use_[index_of(p)] = 1;
            }
        }
        if (!p) {
            if (say) qv::console_write("mempool_over!\n");
            return nullptr;
        }
        std::memset(static_cast<void*>(p), 0, sizeof(T));
        return p;
    }

    // Return a block. Null is ignored (true); a pointer that is not a block of this
    // pool, or a block that is not out, is refused with a line (false).
    bool release(T* p) {
        if (!p) return true;
        const auto base = reinterpret_cast<uintptr_t>(blocks_.get());
        const auto at = reinterpret_cast<uintptr_t>(p);
        if (at < base || at >= base + capacity_ * sizeof(T) || (at - base) % sizeof(T) != 0) {
            qv::console_write("mempool_release: not a block of the pool\n");
            return false;
        }
        const size_t i = (at - base) / sizeof(T);
        {
            std::lock_guard<std::mutex> g(lock_);
            if (in_use_[i]) {
                in_use_[i] = 0;
                stack_[--used_] = p;
                return true;
            }
        }
        qv::console_printf("mempool_release: block %zu is not out\n", i);
        return false;
    }

    size_t used() const {
        std::lock_guard<std::mutex> g(lock_);
        return used_;
    }
    size_t capacity() const { return capacity_; }
    // Allocations refused because the pool was empty.
    uint64_t failures() const {
        std::lock_guard<std::mutex> g(lock_);
        return failures_;
    }

private:
    size_t index_of(const T* p) const { return static_cast<size_t>(p - blocks_.get()); }

    std::unique_ptr<T[]> blocks_;
    std::vector<T*> stack_;         // [0, used_) are out, [used_, capacity_) are free
    std::vector<uint8_t> in_use_;   // by block index
    const size_t capacity_;
    size_t used_ = 0;
    uint64_t failures_ = 0;
    Rate_limited_line over_line_;
    mutable std::mutex lock_;
};
