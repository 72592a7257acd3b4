/*
 * Fetches the server list over HTTP on a worker thread and turns its text into records.
 * fetch_server_list() picks the host and calls start(); the worker downloads, caps and parses the
 * text, stores the records under the lock and raises done_ last. The owner polls done() and then
 * calls take(). The worker uses the fetch object itself, so cancel() joins it before a restart or
 * destruction.
 */
#include "net/server_list.h"

#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "platform/os/env.h"
#include "platform/os/http.h"

#include <algorithm>

namespace {

// A decimal number at the start of a field, as a decimal scan reads it: blanks first,
// then digits; what follows the digits is ignored. False when there are no digits or the
// value is above `max`.
bool scan_decimal(std::string_view field, uint32_t max, uint32_t& value) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    if (i < field.size() && field[i] == '+') ++i;
    const size_t first = i;
    uint32_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint32_t>(field[i] - '0');
        // Testing after each digit stops the number before it can overflow: with max 65535 the
        // largest value reached is 655359. `value` is written only on success.
        if (v > max) return false;
    }
    if (i == first) return false;
    value = v;
    return true;
}

std::string cut_field(std::string_view text, size_t field_size) {
    return std::string(text.substr(0, qv::cp932_cut_length(text, field_size - 1)));
}

bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

} // namespace

bool list_host_url(std::string_view setting, std::string& url) {
    const size_t colon = setting.find(':');
    const std::string_view host = setting.substr(0, colon);
    bool ok = !host.empty() && std::all_of(host.begin(), host.end(), host_character);
    std::string port_text;
    if (ok && colon != std::string_view::npos) {
        const std::string_view port = setting.substr(colon + 1);
        uint32_t value = 0;
        // scan_decimal alone would let blanks, a plus sign or trailing text through, so "80x" has
        // to be stopped here. A second colon fails the same test.
        ok = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) {
            return c >= '0' && c <= '9';
        }) && scan_decimal(port, 65535, value) && value >= 1;
        // Rebuilt from the number, so "0080" becomes ":80".
        port_text = ":" + std::to_string(value);
    }
    if (!ok) {
        qv::console_printf("list host ignored, not HOST or HOST:PORT: %.*s\n", static_cast<int>(setting.size()),
                           setting.data());
        return false;
    }
    url = "http://" + std::string(host) + port_text;
    return true;
}

std::string list_host_base_url() {
    std::string url;
    const std::string& setting = qv::env_settings().list_host;
    if (!setting.empty() && list_host_url(setting, url)) return url;
    list_host_url(SERVER_LIST_DEFAULT_HOST, url);
    return url;
}

size_t server_list_kept_bytes(size_t size) {
    size_t kept = 0;
    while (kept < size) {
        const size_t piece = std::min(SERVER_LIST_READ_PIECE, size - kept);
        // A reply of 4095 bytes is kept whole (4000 + 95 + 1 = 4096). At 4096 the last piece no
        // longer fits and is dropped entirely, leaving 4000.
        if (kept + piece + 1 > SERVER_LIST_TEXT_BUFFER) break;
        kept += piece;
    }
    return kept;
}

std::vector<_SERVERLISTENTRY> parse_server_list(std::string_view text) {
    std::vector<_SERVERLISTENTRY> list;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Moved on before the line is examined, so each `continue` below still makes progress.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        std::string_view fields[6];
        size_t count = 0;
        for (; count < 6; ++count) {
            const size_t tab = line.find('\t');
            fields[count] = line.substr(0, tab);
            // The last field has no tab after it and is counted here. Five fields leave count at 5
            // and the line is skipped, as is a final line that the size cap cut before its sixth
            // field.
            if (tab == std::string_view::npos) {
                ++count;
                break;
            }
            line = line.substr(tab + 1);
        }
        if (count < 6) continue;

        uint32_t port = 0, players = 0, password = 0;
        if (!scan_decimal(fields[1], 65535, port) || port == 0) continue;
        if (!scan_decimal(fields[4], 65535, players) || !scan_decimal(fields[5], 65535, password)) continue;
        _SERVERLISTENTRY e;
        e.address = cut_field(fields[0], SERVER_LIST_ADDRESS_FIELD);
        e.port = static_cast<uint16_t>(port);
        e.server_name = cut_field(fields[2], SERVER_LIST_NAME_FIELD);
        e.comment = cut_field(fields[3], SERVER_LIST_COMMENT_FIELD);
        e.player_count = static_cast<uint16_t>(players);
        e.password = static_cast<uint16_t>(password);
        list.push_back(std::move(e));
    }
    return list;
}

std::string http_get_text(const std::string& url, uint32_t timeout_ms, const std::atomic<bool>* cancel, long* status) {
    qv::Http_client http(" ");
    qv::Http_limits limits;
    limits.connect_timeout_ms = timeout_ms;
    limits.timeout_ms = timeout_ms;
    limits.max_reply = SERVER_LIST_TEXT_BUFFER;
    limits.cancel = cancel;
    qv::Http_reply reply = http.get(url, limits);
    // Set before the early return, so a caller can tell an error answer such as 404 from no reply,
    // though both give empty text.
    if (status) *status = reply.done ? reply.status : 0;
    if (!reply.done || reply.status < 200 || reply.status > 299) return {};
    reply.body.resize(server_list_kept_bytes(reply.body.size()));
    return reply.body;
}

Server_list_fetch::~Server_list_fetch() { cancel(); }

void Server_list_fetch::start(const std::string& base_url, uint32_t timeout_ms) {
    // Joining first matters twice: assigning to a joinable std::thread ends the program, and an
    // old worker could otherwise overwrite the values reset below.
    cancel();
    cancel_ = false;
    done_ = false;
    reply_status_ = -1;
    {
        std::lock_guard<std::mutex> hold(lock_);
        result_.clear();
    }
    // The URL is captured by value because the worker can outlive the caller's string.
    worker_ = std::thread([this, url = base_url + SERVER_LIST_FILE_PATH, timeout_ms] {
        long status = 0;
        std::vector<_SERVERLISTENTRY> list = parse_server_list(http_get_text(url, timeout_ms, &cancel_, &status));
        {
            std::lock_guard<std::mutex> hold(lock_);
            result_ = std::move(list);
        }
        reply_status_ = status;
        // Raised after the records and the status are stored, so whoever sees it true finds both
        // ready.
        done_ = true;
    });
}

// A finished worker stays joinable until it is joined, so done_ is needed to tell the two apart.
bool Server_list_fetch::running() const { return worker_.joinable() && !done_.load(); }

std::vector<_SERVERLISTENTRY> Server_list_fetch::take() {
    std::lock_guard<std::mutex> hold(lock_);
    // Moves the records out, so a second call gives an empty list until another fetch ends.
    return std::move(result_);
}

void Server_list_fetch::cancel() {
    if (!worker_.joinable()) return;
    // The flag only asks the transfer to stop; the worker still runs to its end, so done_ is true
    // once join() returns.
    cancel_ = true;
    worker_.join();
}

void fetch_server_list(std::vector<_SERVERLISTENTRY>& list, Server_list_fetch& fetch) {
    list.clear();
    // May first wait for an earlier fetch to be joined. The worker never touches `list`, which
    // stays empty until the caller fills it from take().
    fetch.start(list_host_base_url());
}
