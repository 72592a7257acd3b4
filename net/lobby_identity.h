#pragma once
// The client's network identity as the lobby client uses it: where to connect,
// the password and name it logs in with, its input delay and key rate, and the
// client key made once at start.
#include "net/net_config.h"
#include "platform/os/guid.h"

#include <cstdint>

struct _NETIDENTITY {
    char server_address[32];   // NUL-terminated
    uint16_t port;
    char password[17];         // at most 16 bytes and a NUL
    char player_name[17];      // at most 16 bytes and a NUL, cut on a character boundary
    int32_t delay;
    uint8_t key_rate;
    qv::Guid client_key;
    uint8_t set;               // 1 once lobby_store_settings has run
};

// Copy the connection entry and the client key into the identity. The address and
// password are always terminated; a name longer than 16 bytes is cut without
// splitting a double-byte character.
void lobby_store_settings(_NETIDENTITY& identity, qv::Guid client_key, _NETCONFIG entry);
