/*
 * Runs blocking GET and form POST requests over one reusable libcurl handle. Each request method
 * selects the verb and headers on the easy handle, then run() drives it through a multi handle in
 * short steps, so that a cancel flag and a deadline can be checked between them. While it runs,
 * write_reply collects the body into the reply that run() will return. Options stay set on the
 * easy handle from one request to the next, so whatever differs between requests is set again each
 * time.
 */
#include "platform/os/http.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace qv {

namespace {

std::once_flag http_init_once;

// How often a waiting request looks at its cancel flag.
constexpr int CANCEL_POLL_MS = 50;
// A request that the library has not ended this long after its own time-out is ended here.
constexpr uint32_t DEADLINE_SLACK_MS = 1000;

curl_slist* header_list(std::initializer_list<const char*> lines) {
    curl_slist* list = nullptr;
    for (const char* line : lines) {
        // A failed append returns null and leaves the old list allocated, so the result is held
        // apart until it is known to be good; otherwise the lines already added would leak.
        curl_slist* grown = curl_slist_append(list, line);
        if (!grown) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    return list;
}

} // namespace

void http_global_init() {
    std::call_once(http_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Http_client::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* get_headers = nullptr;
    curl_slist* form_headers = nullptr;
    // The reply of the request running.
    Http_reply* reply = nullptr;
    size_t max_reply = 0;

    static size_t write_reply(char* data, size_t size, size_t count, void* self_ptr) {
        Impl& self = *static_cast<Impl*>(self_ptr);
        const size_t bytes = size * count;
        // Reporting the bytes as taken lets the transfer run to its end with an empty body.
        if (self.max_reply == 0) return bytes;
        std::string& body = self.reply->body;
        // With a cap of 1000 and 900 bytes held, room is 100: a block of 300 adds 100 bytes and
        // stops the transfer, while a block of exactly 100 fits and is not marked truncated. The
        // body cannot outgrow the cap, so the subtraction does not wrap.
        const size_t room = self.max_reply - body.size();
        if (bytes > room) {
            body.append(data, room);
            self.reply->truncated = true;
            return 0;  // stops the transfer: nothing more is kept
        }
        body.append(data, bytes);
        return bytes;
    }

    Http_reply run(const std::string& url, const Http_limits& limits) {
        Http_reply out;
        if (!easy || !multi) {
            out.error = "no HTTP handle";
            return out;
        }
        reply = &out;
        max_reply = limits.max_reply;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout_ms));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout_ms));
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            out.error = "the request could not be started";
            return out;
        }
        // With the default time-out of 10000 ms this falls 11000 ms from now, so the library's own
        // time-out normally comes first and gives a more exact error.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeout_ms + DEADLINE_SLACK_MS);
        int running = 1;
        bool abandoned = false;
        while (running > 0) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            // Checked before the cancel flag: a request that finished in this step counts as
            // finished even if it was cancelled meanwhile.
            if (running == 0) break;
            if ((limits.cancel && limits.cancel->load()) || std::chrono::steady_clock::now() > deadline) {
                abandoned = true;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, CANCEL_POLL_MS, nullptr);
        }
        // Stays a failure unless the library reports this handle as done, which covers a loop left
        // early because perform failed.
        CURLcode code = CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) code = m->data.result;
        }
        // Must follow the message loop, since removing the handle discards its messages. The
        // handle has to leave the multi handle before the next run() can add it again.
        curl_multi_remove_handle(multi, easy);
        if (abandoned) {
            // Whatever part of the body had arrived stays in the reply, but done remains false.
            out.error = "abandoned";
        } else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && out.truncated)) {
            out.done = true;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
        } else {
            out.error = curl_easy_strerror(code);
        }
        reply = nullptr;
        return out;
    }
};

Http_client::Http_client(const std::string& user_agent) : impl_(std::make_unique<Impl>()) {
    http_global_init();
    impl_->easy = curl_easy_init();
    impl_->multi = curl_multi_init();
    impl_->get_headers = header_list({"Cache-Control: no-cache", "Pragma: no-cache"});
    // The empty "Expect:" line keeps the library from announcing a larger body and waiting for the
    // server's go-ahead before sending it.
    impl_->form_headers = header_list({"Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache",
                                       "Pragma: no-cache", "Expect:"});
    if (CURL* e = impl_->easy) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str());
        // Several threads make requests: no signal may be used for time-outs.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write_reply);
        // The library keeps this raw pointer for every later request; Impl sits on the heap, so
        // its address holds for the client's life.
        curl_easy_setopt(e, CURLOPT_WRITEDATA, impl_.get());
    }
}

Http_client::~Http_client() {
    if (impl_->easy) curl_easy_cleanup(impl_->easy);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
    // The easy handle refers to these lists without copying them, so they are freed after it.
    curl_slist_free_all(impl_->get_headers);
    curl_slist_free_all(impl_->form_headers);
}

bool Http_client::valid() const { return impl_->easy && impl_->multi && impl_->get_headers && impl_->form_headers; }

Http_reply Http_client::get(const std::string& url, const Http_limits& limits) {
    if (!valid()) return impl_->run(url, limits);
    // Switches the handle back to GET after an earlier POST.
    curl_easy_setopt(impl_->easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(impl_->easy, CURLOPT_HTTPHEADER, impl_->get_headers);
    return impl_->run(url, limits);
}

Http_reply Http_client::post_form(const std::string& url, std::string_view body, const Http_limits& limits) {
    if (!valid()) return impl_->run(url, limits);
    // The size must be set before the copy is made: body need not end in a null byte, and the
    // library copies as many bytes as this says.
    curl_easy_setopt(impl_->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(impl_->easy, CURLOPT_COPYPOSTFIELDS, body.data());
    curl_easy_setopt(impl_->easy, CURLOPT_HTTPHEADER, impl_->form_headers);
    return impl_->run(url, limits);
}

std::string url_encode(std::string_view value) {
    std::string out;
    out.reserve(value.size() * 3);
    // Taken as unsigned so that bytes from 0x80 up give a valid index into hex: 0xC3 becomes %C3,
    // and '&' (0x26) becomes %26.
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace qv
