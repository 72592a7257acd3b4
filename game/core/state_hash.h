#pragma once
// A hash of simulation state that every program and build computes alike: values are
// fed one field at a time as little-endian bytes, so padding, pointers and the host's
// layout never enter it. Match tests compare it frame by frame (replays, client
// against server, two runs with one seed).
//
// A record takes part by giving `auto fields() const { return std::tie(...); }`
// listing the fields that make up its state; nested records, arrays and standard
// vectors of such records are followed.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// Records opt in to be hashed as their raw bytes by specialising this to true: only
// trivially copyable records whose padding is spelt out as zeroed fields qualify.
template <class T>
struct State_raw_bytes : std::false_type {};

class State_hasher {
public:
    // 64-bit FNV-1a over the bytes fed so far.
    uint64_t value() const { return hash_; }

    void add_bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001b3ull;
        }
    }

    template <class T>
    State_hasher& add(const T& v) {
        using U = std::remove_cv_t<T>;
        static_assert(!std::is_pointer_v<U>, "pointers are not state");
        if constexpr (std::is_same_v<U, bool>) {
            add_le(static_cast<uint8_t>(v ? 1 : 0));
        } else if constexpr (std::is_enum_v<U>) {
            add(static_cast<std::underlying_type_t<U>>(v));
        } else if constexpr (std::is_same_v<U, float>) {
            add_le(std::bit_cast<uint32_t>(v));
        } else if constexpr (std::is_same_v<U, double>) {
            add_le(std::bit_cast<uint64_t>(v));
        } else if constexpr (std::is_integral_v<U>) {
            add_le(static_cast<std::make_unsigned_t<U>>(v));
        } else if constexpr (State_raw_bytes<U>::value) {
            static_assert(std::is_trivially_copyable_v<U>);
            add_bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<U>) {
            for (const auto& e : v) add(e);
        } else if constexpr (is_sequence<U>::value) {
            add(static_cast<uint64_t>(v.size()));
            for (const auto& e : v) add(e);
        } else if constexpr (std::is_same_v<U, std::string>) {
            add(static_cast<uint64_t>(v.size()));
            add_bytes(v.data(), v.size());
        } else {
            std::apply([&](const auto&... f) { (add(f), ...); }, v.fields());
        }
        return *this;
    }

private:
    template <class X> struct is_sequence : std::false_type {};
    template <class X, class A> struct is_sequence<std::vector<X, A>> : std::true_type {};
    template <class X, size_t N> struct is_sequence<std::array<X, N>> : std::true_type {};

    template <class U>
    void add_le(U v) {
        uint8_t bytes[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        add_bytes(bytes, sizeof bytes);
    }

    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Hash of one record (or value) on its own.
template <class T>
uint64_t state_hash(const T& v) {
    State_hasher h;
    h.add(v);
    return h.value();
}
