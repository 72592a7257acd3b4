/*
 * Draws a random identifier from the kernel and marks it as version 4.
 */
#include "platform/os/guid.h"

#include <cerrno>
#include <sys/random.h>

namespace qv {

Guid make_guid() {
    Guid g;
    size_t got = 0;
    while (got < g.bytes.size()) {
        ssize_t n = getrandom(g.bytes.data() + got, g.bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    // The low four bits stay random: 0xAB becomes 0x4B, and byte 8 keeps its low six.
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

} // namespace qv
