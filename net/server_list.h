#pragma once
// The public list of running servers: where the list host is, the list file it serves
// and the records read from it. The client fetches the file with one HTTP GET on a
// thread of its own and reads the records when the fetch has ended.
//
// List file: lines separated by "\n" (a trailing "\r" is allowed), six fields a line
// separated by "\t": address, port, server name, comment, players, password length.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Field widths, terminator included: the address fits the connection settings' host
// field; the name and comment fields are as wide as a server's own settings.
constexpr size_t SERVER_LIST_ADDRESS_FIELD = 64;
constexpr size_t SERVER_LIST_NAME_FIELD = 256;
constexpr size_t SERVER_LIST_COMMENT_FIELD = 512;
// The list text kept: 4,095 bytes and a terminator, read in pieces of 1,000 bytes.
constexpr size_t SERVER_LIST_TEXT_BUFFER = 4096;
constexpr size_t SERVER_LIST_READ_PIECE = 1000;
// The whole fetch's bound.
constexpr uint32_t SERVER_LIST_TIMEOUT_MS = 10000;

// The list host when QVN_LIST_HOST names none: a list host run on this machine.
constexpr const char* SERVER_LIST_DEFAULT_HOST = "localhost";
constexpr const char* SERVER_LIST_FILE_PATH = "/quorvane_srv/result.txt";

struct _SERVERLISTENTRY {
    std::string address;      // at most SERVER_LIST_ADDRESS_FIELD - 1 bytes
    uint16_t port = 0;        // 1 to 65535
    std::string server_name;  // at most SERVER_LIST_NAME_FIELD - 1 bytes
    std::string comment;      // at most SERVER_LIST_COMMENT_FIELD - 1 bytes
    uint16_t password = 0;    // the password length; non-zero: the server asks for one
    uint16_t player_count = 0;
};

// "http://HOST[:PORT]" of a list-host setting "HOST" or "HOST:PORT" (a name or a dotted
// address, port 1 to 65535). False with one line naming the setting when it is not one.
bool list_host_url(std::string_view setting, std::string& url);
// The list host of this process: QVN_LIST_HOST when it is a valid setting, else the default.
std::string list_host_base_url();

// The bytes of a reply of `size` bytes that the list keeps: pieces of up to 1,000 bytes
// while the text and its terminator fit the buffer; the first piece that would not fit
// ends the reading.
size_t server_list_kept_bytes(size_t size);

// The records of a list text, in file order. A line with fewer than six fields, a port
// outside 1..65535 or a count that is no number from 0 to 65535 is skipped; fields past
// the sixth are ignored; a text field longer than its width is cut.
std::vector<_SERVERLISTENTRY> parse_server_list(std::string_view text);

// The list file of a host: its text (capped as server_list_kept_bytes gives it), empty
// when the host cannot be reached, answers with an error or does not answer within the
// time-out. Blocks the calling thread; cancel, when it becomes true, ends it early.
// status, when given, gets the reply's status code, 0 when no reply came.
std::string http_get_text(const std::string& url, uint32_t timeout_ms, const std::atomic<bool>* cancel = nullptr,
                          long* status = nullptr);

// One fetch of the list on a thread of its own: start() returns at once; done() turns
// true when the records are ready (an unreachable host gives an empty list).
class Server_list_fetch {
public:
    Server_list_fetch() = default;
    ~Server_list_fetch();
    Server_list_fetch(const Server_list_fetch&) = delete;
    Server_list_fetch& operator=(const Server_list_fetch&) = delete;

    // Starts fetching base_url's list file; a fetch still running is abandoned first.
    void start(const std::string& base_url, uint32_t timeout_ms = SERVER_LIST_TIMEOUT_MS);
    bool running() const;
    bool done() const { return done_.load(); }
    // The records of the last finished fetch (empty before one has finished).
    std::vector<_SERVERLISTENTRY> take();
    // How the last finished fetch was answered: the reply's status code (200 when the
    // list was read), 0 when no reply came (the host could not be reached or did not
    // answer in time), -1 before one has finished.
    long reply_status() const { return reply_status_.load(); }
    // Abandons a fetch still running and waits for its thread (bounded by about 100 ms).
    void cancel();

private:
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::atomic<long> reply_status_{-1};
    std::mutex lock_;
    std::vector<_SERVERLISTENTRY> result_;
};

// The connect screen's entry point: empties the list and starts fetching this process's
// list host into `fetch`; the caller takes the records when fetch.done().
void fetch_server_list(std::vector<_SERVERLISTENTRY>& list, Server_list_fetch& fetch);
