#pragma once
// Whether the server a client is connected to still speaks. A server says nothing in
// an idle lobby, and nothing in a match that waits for a slow player, so its silence
// alone tells nothing: once it has been silent for a while the client asks it (a ping,
// which the server answers in every state), and only a server that answers nothing,
// neither that ask nor anything else, for the whole bound is given up.
//
// The watch is told, each time the client looks, how many bytes its transport has
// received so far (any new byte is a word of the server's) and whether the transport
// holds back reading the server (the client itself is behind what came: the server is
// not silent). It never reads a clock: the caller passes the time.
#include <cstdint>

// What the caller does after a look.
enum class Silence_step : uint8_t {
    quiet,  // nothing to do
    ask,    // send the server a ping now
    gone,   // the server has answered nothing for the bound: give it up
};

class Server_silence {
public:
    // The bound at its whole length: a server silent this long, a ping unanswered, is
    // gone. Tests shorten it to a percent of its length, never below the floor.
    static constexpr uint32_t LIMIT_MS = 8000;
    static constexpr uint32_t LIMIT_FLOOR_MS = 2000;

    // percent (1 to 100; other values are kept to that range) of the whole bound.
    explicit Server_silence(uint32_t percent = 100) { set_percent(percent); }
    void set_percent(uint32_t percent);
    uint32_t limit_ms() const { return limit_ms_; }
    // Silence after which the server is asked, and between two asks.
    uint32_t ask_after_ms() const { return limit_ms_ / 4; }
    // How long an ask must have gone unanswered before the server is given up.
    uint32_t answer_ms() const { return limit_ms_ / 2; }

    // Starts the watch afresh: the server counts as heard at `now`.
    void restart(uint64_t now_ms, uint64_t received_bytes);
    // One look. `asked` must be reported by the caller (asked()) when it sent the ping
    // an ask step wanted; a ping that could not be sent is asked for again next look.
    Silence_step look(uint64_t now_ms, uint64_t received_bytes, bool held_back);
    void asked(uint64_t now_ms);
    // Milliseconds since the server's last word at `now`.
    uint64_t silent_ms(uint64_t now_ms) const { return now_ms - last_word_ms_; }

private:
    uint32_t limit_ms_ = LIMIT_MS;
    bool started_ = false;
    uint64_t received_ = 0;
    uint64_t last_word_ms_ = 0;
    bool asked_ = false;         // asked since the last word
    uint64_t first_ask_ms_ = 0;  // the first ask since the last word
    uint64_t last_ask_ms_ = 0;
};
