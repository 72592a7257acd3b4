/*
 * Turns the configuration into form bodies and posts them from a background thread. Call
 * load_settings before building the worker, which keeps its own copy and does not see later
 * changes. The thread registers, then polls the shared refresh flag and the clock until stopping_
 * is set, and posts the farewell as its last act. stopping_ both ends the loop and cancels a
 * registration under way.
 */
#include "server/regist_server.h"

#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/http.h"
#include "server/server_cfg.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// How often the worker looks at the refresh flag between announcements.
constexpr uint32_t REFRESH_POLL_MS = 50;

// strnlen bounds the read when the field is full and has no terminating zero. "A&B<C>" comes out
// as "ABC".
std::string announced_text(const char* field, size_t field_size) {
    std::string text(field, strnlen(field, field_size));
    std::erase_if(text, [](char c) { return c == '&' || c == '<' || c == '>' || c == '\t' || c == '\r' || c == '\n'; });
    return text;
}

std::string form(const Regist_Server& r, uint32_t players, uint32_t pass) {
    return "port=" + std::to_string(r.port) + "&name=" + qv::url_encode(r.server_name) +
           "&comment=" + qv::url_encode(r.comment) + "&player=" + std::to_string(players) +
           "&pass=" + std::to_string(pass);
}

} // namespace

bool Regist_Server::load_settings(const Server_Item& item) {
    regist_server = item.regist_server != 0;
    // With the switch off the other members keep their values, which is harmless to the worker
    // since start checks the same switch.
    if (!regist_server) return true;
    comment = announced_text(item.comment, sizeof item.comment);
    server_name = announced_text(item.server_name, sizeof item.server_name);
    port = item.game_port;
    // Only the length is taken, so the password itself never enters a form.
    password_length = static_cast<uint16_t>(strnlen(item.server_password, sizeof item.server_password));
    return true;
}

std::string Regist_Server::register_form(uint32_t players) const { return form(*this, players, password_length); }

std::string Regist_Server::farewell_form(uint32_t players) const {
    return form(*this, players, REGIST_FAREWELL_PASS);
}

Regist_timing regist_timing_from_env() {
    Regist_timing t;
    if (const auto percent = qv::env_settings().list_time_percent) {
        // Dividing first keeps the product small and loses nothing, as the constants are multiples
        // of 100: 300000 at 50 percent gives 3000 * 50 = 150000.
        t.interval_ms = REGIST_INTERVAL_MS / 100 * *percent;
        t.timeout_ms = REGIST_TIMEOUT_MS / 100 * *percent;
        t.refresh_gap_ms = REGIST_REFRESH_GAP_MS / 100 * *percent;
    }
    return t;
}

Regist_worker::Regist_worker(const Regist_Server& what, std::string list_url, std::atomic<uint8_t>& refresh,
                             std::function<uint32_t()> players, Regist_timing timing)
    : what_(what), list_url_(std::move(list_url)), refresh_(refresh), players_(std::move(players)), timing_(timing) {}

// Destroying a std::thread that is still joinable would terminate the program.
Regist_worker::~Regist_worker() { stop_with_farewell(); }

void Regist_worker::start() {
    if (!what_.regist_server || thread_.joinable()) return;
    qv::http_global_init();
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void Regist_worker::stop_with_farewell() {
    if (!thread_.joinable()) return;
    {
        // Although the flag is atomic, setting it under the lock keeps it from falling between the
        // worker's check and its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Both pages draw on one deadline: with 20000 ms in all and 3000 spent on the first, the second
// gets 17000, of which connecting may take 10000.
bool Regist_worker::announce(const std::string& body, const std::atomic<bool>* cancel, uint32_t total_ms) {
    qv::Http_client http("quorvane");
    const uint64_t deadline = qv::monotonic_ms() + total_ms;
    for (const char* page : {REGIST_PAGE, REGIST_LIST_PAGE}) {
        const uint64_t now = qv::monotonic_ms();
        // Checked before the subtraction below, which is unsigned and would wrap to a huge
        // time-out.
        if (now >= deadline) return false;
        qv::Http_limits limits;
        limits.timeout_ms = static_cast<uint32_t>(deadline - now);
        limits.connect_timeout_ms = std::min(timing_.timeout_ms, limits.timeout_ms);
        limits.cancel = cancel;
        if (!http.post_form(list_url_ + page, body, limits).done) return false;
    }
    return true;
}

void Regist_worker::run() {
    // The clearing comes before the post: a join or leave during the post is taken by
    // the next turn, and any number of them gives one post; a renewal asked for comes
    // the refresh gap after the last announcement at the soonest.
    refresh_ = 0;
    // The result is ignored: a failed registration is simply tried again at the next renewal.
    announce(what_.register_form(players_()), &stopping_, 2 * timing_.timeout_ms);
    uint64_t last = qv::monotonic_ms();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Joins and leaves do not notify, so they are seen at the next poll; only stopping
            // ends the wait early. The lock is released before any post.
            wake_.wait_for(hold, std::chrono::milliseconds(REFRESH_POLL_MS), [this] { return stopping_.load(); });
        }
        if (stopping_) break;
        const uint64_t now = qv::monotonic_ms();
        // A request inside the gap leaves the flag set, so it is delayed, not lost: one made 2000
        // ms after the last announcement is served at about 5000.
        const bool asked = now - last >= timing_.refresh_gap_ms && refresh_.load() != 0;
        if (asked || now - last >= timing_.interval_ms) {
            refresh_ = 0;
            announce(what_.register_form(players_()), &stopping_, 2 * timing_.timeout_ms);
            last = qv::monotonic_ms();
        }
    }
    // No cancel flag here: stopping_ is already true and would abandon the farewell too.
    announce(what_.farewell_form(players_()), nullptr, timing_.timeout_ms);
}
