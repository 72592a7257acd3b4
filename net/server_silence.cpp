#include "net/server_silence.h"

#include <algorithm>

void Server_silence::set_percent(uint32_t percent) {
    percent = std::clamp<uint32_t>(percent, 1, 100);
    limit_ms_ = std::max(LIMIT_MS / 100 * percent, LIMIT_FLOOR_MS);
}

void Server_silence::restart(uint64_t now_ms, uint64_t received_bytes) {
    started_ = true;
    received_ = received_bytes;
    last_word_ms_ = now_ms;
    asked_ = false;
}

Silence_step Server_silence::look(uint64_t now_ms, uint64_t received_bytes, bool held_back) {
    if (!started_ || received_bytes != received_ || held_back || now_ms < last_word_ms_) {
        restart(now_ms, received_bytes);
        return Silence_step::quiet;
    }
    const uint64_t silent = now_ms - last_word_ms_;
    // Given up only once an ask has had its time to be answered: after a pause of the
    // client's own (its process stopped, its machine busy) the server is asked first.
    if (silent >= limit_ms_ && asked_ && now_ms - first_ask_ms_ >= answer_ms()) return Silence_step::gone;
    if (silent < ask_after_ms()) return Silence_step::quiet;
    if (asked_ && now_ms - last_ask_ms_ < ask_after_ms()) return Silence_step::quiet;
    return Silence_step::ask;
}

void Server_silence::asked(uint64_t now_ms) {
    if (!asked_) first_ask_ms_ = now_ms;
    asked_ = true;
    last_ask_ms_ = now_ms;
}
