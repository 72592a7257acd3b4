#pragma once
// The server's announcement on the public server list. `Regist_Server` holds what is
// announced and builds the forms; `Regist_worker` posts them from a thread of its own:
// at start, again soon after players join or leave (several changes give one post, and
// one every REGIST_REFRESH_GAP_MS at most),
// every 300 seconds, and the farewell at shutdown. The main loop, the matches and the
// shutdown never wait on the list host: a request that hangs is bounded by its time-out,
// and stopping abandons a registration in flight at once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class Server_Item;

// The list host's pages: registration first, then the listing.
constexpr const char* REGIST_PAGE = "/quorvane_srv/reg1.php";
constexpr const char* REGIST_LIST_PAGE = "/quorvane_srv/enum.php";
// The registration is renewed when this long has passed since the last one.
constexpr uint32_t REGIST_INTERVAL_MS = 300000;
// A renewal asked for by joins and leaves comes this long after the last announcement
// at the soonest, however often it is asked: a peer that keeps joining and leaving (or
// saying it leaves) cannot make the server post to the list host at line rate.
constexpr uint32_t REGIST_REFRESH_GAP_MS = 5000;
// Each request's bound (connection included); also the farewell's whole bound.
constexpr uint32_t REGIST_TIMEOUT_MS = 10000;
// The password field of the farewell form.
constexpr uint16_t REGIST_FAREWELL_PASS = 32;

class Regist_Server {
public:
    bool regist_server = false;  // the configuration's switch: nothing is posted when off
    uint16_t port = 0;
    std::string comment;
    std::string server_name;
    uint16_t password_length = 0;  // 0: the server asks for no password

    // When the configuration's switch is on, takes its comment, name, port and password
    // length; '&', '<', '>', tab, CR and LF are removed from the name and the comment.
    // Always true.
    bool load_settings(const Server_Item& item);

    // "port=%d&name=%s&comment=%s&player=%d&pass=%d" with the password length; the name
    // and the comment percent-encoded, so no value can end its field or add another.
    std::string register_form(uint32_t players) const;
    // The same with pass=32.
    std::string farewell_form(uint32_t players) const;
};

// The waits of the registration, scaled down by tests (QVN_LIST_TIME_PERCENT).
struct Regist_timing {
    uint32_t interval_ms = REGIST_INTERVAL_MS;
    uint32_t timeout_ms = REGIST_TIMEOUT_MS;
    uint32_t refresh_gap_ms = REGIST_REFRESH_GAP_MS;
};
Regist_timing regist_timing_from_env();

class Regist_worker {
public:
    // list_url: "http://HOST[:PORT]" of the list host. refresh: set by the message handlers
    // when a player joins or leaves; the worker clears it when it takes it. players: the
    // number of connected players, asked on the worker's thread before each post.
    Regist_worker(const Regist_Server& what, std::string list_url, std::atomic<uint8_t>& refresh,
                  std::function<uint32_t()> players, Regist_timing timing = {});
    ~Regist_worker();
    Regist_worker(const Regist_worker&) = delete;
    Regist_worker& operator=(const Regist_worker&) = delete;

    // Starts the thread, which registers at once. Nothing happens when the switch is off.
    void start();
    // Abandons a registration in flight, posts the farewell (bounded by one time-out in
    // all) and joins the thread. Without a running thread it does nothing.
    void stop_with_farewell();

private:
    void run();
    // Posts the form to both pages; false when a request did not get a reply. The
    // farewell's two requests share one bound.
    bool announce(const std::string& form, const std::atomic<bool>* cancel, uint32_t total_ms);

    Regist_Server what_;
    std::string list_url_;
    std::atomic<uint8_t>& refresh_;
    std::function<uint32_t()> players_;
    Regist_timing timing_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
};
