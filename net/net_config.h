#pragma once
// One connection preset: where to connect and as whom. Also the record of the
// client's current connection entry, handed to the lobby client by value.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct _NETCONFIG {
    uint8_t used;          // 1 when the preset holds saved values
    char ip_addr[32];      // server address text (CP932, NUL-terminated)
    char password[32];     // server password
    int32_t port;
    char name[32];         // player name
    int32_t delay;
    int32_t keyrate;

    // The preset defaults: unused, "127.0.0.1", no password, port 15000, no name, delay 3, key rate 0.
    void set_defaults();
};
#pragma pack(pop)
static_assert(sizeof(_NETCONFIG) == 1 + 32 + 32 + 4 + 32 + 4 + 4);
static_assert(offsetof(_NETCONFIG, ip_addr) == 1);
static_assert(offsetof(_NETCONFIG, password) == 33);
static_assert(offsetof(_NETCONFIG, port) == 65);
static_assert(offsetof(_NETCONFIG, name) == 69);
static_assert(offsetof(_NETCONFIG, delay) == 101);
static_assert(offsetof(_NETCONFIG, keyrate) == 105);

constexpr int DEFAULT_SERVER_PORT = 15000;
