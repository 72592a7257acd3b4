#pragma once
// HTTP requests for the public server list: a GET with a size cap and a POST of a
// form, each bounded in time and cancellable from another thread. Nothing outside
// this file's implementation sees the HTTP library.
//
// One Http_client is one connection that stays open between its requests (the
// registration posts its two pages over it). A client is used by one thread at a time;
// several clients may run on several threads at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Sets the HTTP library up for the process. Call once from the main thread before any
// other thread starts; later calls do nothing.
void http_global_init();

struct Http_limits {
    uint32_t connect_timeout_ms = 10000;  // to open the connection
    uint32_t timeout_ms = 10000;          // the whole request, connection included
    // The most reply bytes kept; the transfer stops at the first byte past it (the reply
    // is then marked truncated). 0 keeps nothing and reads the reply to its end.
    size_t max_reply = 0;
    // When it becomes true the request running is abandoned within about 100 ms.
    const std::atomic<bool>* cancel = nullptr;
};

struct Http_reply {
    bool done = false;       // a complete HTTP reply came (any status)
    long status = 0;         // its status code (200, 404, ...)
    bool truncated = false;  // more than max_reply bytes were offered
    std::string body;        // at most max_reply bytes
    std::string error;       // one line when not done
};

class Http_client {
public:
    // user_agent: the User-Agent header sent with every request.
    explicit Http_client(const std::string& user_agent);
    ~Http_client();
    Http_client(const Http_client&) = delete;
    Http_client& operator=(const Http_client&) = delete;

    // False when the library could not give a handle (every request then fails).
    bool valid() const;

    // GET of url without any cached copy. Done with the reply's first max_reply bytes,
    // also when the cap stopped the transfer.
    Http_reply get(const std::string& url, const Http_limits& limits);
    // POST of an application/x-www-form-urlencoded body.
    Http_reply post_form(const std::string& url, std::string_view body, const Http_limits& limits);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A form value percent-encoded: letters, digits and "-._~" stay, every other byte
// becomes %XX, so a value cannot end its field or start another.
std::string url_encode(std::string_view value);

} // namespace qv
