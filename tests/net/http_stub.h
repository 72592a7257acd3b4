#pragma once
// A small HTTP server on a loopback port for tests: it records every request (method,
// path, body) and answers each with a given body, or holds every request unanswered
// (hang) to show that callers keep their time bounds. Connections stay open between
// requests, as HTTP/1.1 clients expect.
#include "net_test_util.h"
#include "platform/os/clock.h"
#include "platform/os/socket.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_stub {

struct Request {
    std::string method;
    std::string path;
    std::string body;
    uint64_t at_ms = 0;  // when it came whole (qv::monotonic_ms)
};

class Http_stub {
public:
    explicit Http_stub(std::string reply_body = "", bool hang = false) : reply_(std::move(reply_body)), hang_(hang) {
        int err = 0;
        listener_ = qv::tcp_listen(qv::ipv4_loopback(), 0, 16, err);
        port = qv::socket_local_port(listener_);
        thread_ = std::thread([this] { run(); });
    }
    ~Http_stub() {
        stop_ = true;
        thread_.join();
        for (Connection& c : connections_) qv::socket_close(c.fd);
        qv::socket_close(listener_);
    }
    Http_stub(const Http_stub&) = delete;
    Http_stub& operator=(const Http_stub&) = delete;

    // With a hanging stub, only the first n requests go unanswered (the rest are answered).
    void hang_only_first(size_t n) { hang_first_ = n; }

    // The list-host setting that reaches this stub.
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    std::vector<Request> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    // True when at least `count` requests have come within timeout_ms.
    bool wait_for_requests(size_t count, uint32_t timeout_ms = net_test::DEADLINE_MS) {
        const uint64_t end = qv::monotonic_ms() + timeout_ms;
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (requests_.size() >= count) return true;
            }
            if (qv::monotonic_ms() > end) return false;
            qv::sleep_ms(2);
        }
    }

    uint16_t port = 0;

private:
    struct Connection {
        qv::Socket fd;
        std::string in;
    };

    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }

    // Takes every whole request from the connection's bytes; false when it must close.
    bool take_requests(Connection& c) {
        for (;;) {
            const size_t head_end = c.in.find("\r\n\r\n");
            if (head_end == std::string::npos) return c.in.size() < 65536;
            const std::string head = c.in.substr(0, head_end);
            size_t length = 0;
            const size_t at = lower(head).find("\r\ncontent-length:");
            if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            if (c.in.size() < head_end + 4 + length) return true;
            const size_t number = requests_seen_++;
            Request r;
            const size_t sp1 = head.find(' ');
            const size_t sp2 = head.find(' ', sp1 + 1);
            r.method = head.substr(0, sp1);
            r.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
            r.body = c.in.substr(head_end + 4, length);
            r.at_ms = qv::monotonic_ms();
            c.in.erase(0, head_end + 4 + length);
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back(r);
            }
            if (hang_ && number < hang_first_.load()) continue;
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(reply_.size()) + "\r\n\r\n" + reply_;
            if (!qv::socket_send_all(c.fd, reply.data(), reply.size())) return false;
        }
    }

    void run() {
        while (!stop_) {
            std::vector<qv::Poll_item> items(1 + connections_.size());
            items[0].fd = listener_;
            items[0].want = qv::POLL_READ;
            for (size_t i = 0; i < connections_.size(); ++i) {
                items[i + 1].fd = connections_[i].fd;
                items[i + 1].want = qv::POLL_READ;
            }
            if (qv::poll_wait(items.data(), items.size(), 20) <= 0) continue;
            if (items[0].got) {
                int err = 0;
                const qv::Socket s = qv::tcp_accept(listener_, err);
                if (s != qv::NO_SOCKET) connections_.push_back({s, {}});
            }
            std::vector<Connection> kept;
            for (size_t i = 0; i < items.size() - 1; ++i) {
                Connection& c = connections_[i];
                bool open = true;
                if (items[i + 1].got) {
                    char buffer[4096];
                    const qv::Io_result r = qv::socket_recv(c.fd, buffer, sizeof buffer);
                    if (r.kind == qv::Io_result::data) {
                        c.in.append(buffer, r.bytes);
                        open = take_requests(c);
                    } else if (r.kind != qv::Io_result::would_block) open = false;
                }
                if (open) kept.push_back(std::move(c));
                else qv::socket_close(c.fd);
            }
            for (size_t i = items.size() - 1; i < connections_.size(); ++i) kept.push_back(std::move(connections_[i]));
            connections_ = std::move(kept);
        }
    }

    std::string reply_;
    bool hang_;
    std::atomic<size_t> hang_first_{SIZE_MAX};
    size_t requests_seen_ = 0;  // the stub thread's own
    qv::Socket listener_ = qv::NO_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Request> requests_;
    std::vector<Connection> connections_;  // the stub thread's own
};

} // namespace http_stub
