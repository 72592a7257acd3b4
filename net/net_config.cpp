/*
 * Resets a preset by zeroing every byte, then writing the nonzero defaults.
 */
#include "net/net_config.h"

#include <cstring>

void _NETCONFIG::set_defaults() {
    std::memset(this, 0, sizeof *this);
    std::strcpy(ip_addr, "127.0.0.1");
    port = DEFAULT_SERVER_PORT;
    delay = 3;
}
