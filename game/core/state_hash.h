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
#include <cstdio>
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

// Walks a value field by field, in the order its records list them, and hands each
// scalar, float and raw byte run to the derived class: the hasher mixes their
// little-endian bytes, the printer writes them as text, so both see the same fields.
template <class Derived>
class State_walker {
public:
    template <class T>
    Derived& add(const T& v) {
        using U = std::remove_cv_t<T>;
        static_assert(!std::is_pointer_v<U>, "pointers are not state");
        Derived& self = static_cast<Derived&>(*this);
        if constexpr (std::is_same_v<U, bool>) {
            self.on_integer(v ? 1u : 0u, 1, false);
        } else if constexpr (std::is_enum_v<U>) {
            add(static_cast<std::underlying_type_t<U>>(v));
        } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
            self.on_float(v);
        } else if constexpr (std::is_integral_v<U>) {
            self.on_integer(static_cast<uint64_t>(static_cast<std::make_unsigned_t<U>>(v)), sizeof(U),
                            std::is_signed_v<U>);
        } else if constexpr (State_raw_bytes<U>::value) {
            static_assert(std::is_trivially_copyable_v<U>);
            self.on_bytes(&v, sizeof v);
        } else if constexpr (std::is_array_v<U>) {
            for (const auto& e : v) add(e);
        } else if constexpr (is_sequence<U>::value) {
            add(static_cast<uint64_t>(v.size()));
            for (const auto& e : v) add(e);
        } else if constexpr (std::is_same_v<U, std::string>) {
            add(static_cast<uint64_t>(v.size()));
            self.on_bytes(v.data(), v.size());
        } else {
            std::apply([&](const auto&... f) { (add(f), ...); }, v.fields());
        }
        return self;
    }

private:
    template <class X> struct is_sequence : std::false_type {};
    template <class X, class A> struct is_sequence<std::vector<X, A>> : std::true_type {};
    template <class X, size_t N> struct is_sequence<std::array<X, N>> : std::true_type {};
};

class State_hasher : public State_walker<State_hasher> {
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

    void on_integer(uint64_t bits, size_t size, bool) { add_le(bits, size); }
    void on_float(float v) { add_le(std::bit_cast<uint32_t>(v), 4); }
    void on_float(double v) { add_le(std::bit_cast<uint64_t>(v), 8); }
    void on_bytes(const void* data, size_t size) { add_bytes(data, size); }

private:
    void add_le(uint64_t v, size_t size) {
        uint8_t bytes[8];
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        add_bytes(bytes, size);
    }

    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The same fields as text, space-separated: integers in decimal, floats with nine
// significant digits, raw byte runs in hex. Two runs that part can be compared with diff.
class State_printer : public State_walker<State_printer> {
public:
    std::string text;

    void on_integer(uint64_t bits, size_t size, bool is_signed) {
        char buffer[32];
        if (is_signed) {
            const int64_t value = size == 8 ? static_cast<int64_t>(bits)
                                            : static_cast<int64_t>(bits << (64 - 8 * size)) >> (64 - 8 * size);
            std::snprintf(buffer, sizeof buffer, " %lld", static_cast<long long>(value));
        } else {
            std::snprintf(buffer, sizeof buffer, " %llu", static_cast<unsigned long long>(bits));
        }
        text += buffer;
    }
    void on_float(double v) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, " %.9g", v);
        text += buffer;
    }
    void on_bytes(const void* data, size_t size) {
        static constexpr char HEX[] = "0123456789abcdef";
        const auto* p = static_cast<const uint8_t*>(data);
        text += ' ';
        for (size_t i = 0; i < size; ++i) {
            text += HEX[p[i] >> 4];
            text += HEX[p[i] & 15];
        }
    }
};

// Hash of one record (or value) on its own.
template <class T>
uint64_t state_hash(const T& v) {
    State_hasher h;
    h.add(v);
    return h.value();
}
