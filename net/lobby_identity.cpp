/*
 * Fills the identity a connect attempt works from out of one connection entry, bounding each text
 * on reading and on writing, and marks it set only after the last field is in place.
 */
#include "net/lobby_identity.h"

#include "net/messages.h"
#include "platform/os/cp932.h"

#include <cstring>
#include <string_view>

void lobby_store_settings(_NETIDENTITY& identity, qv::Guid client_key, _NETCONFIG entry) {
    qv::cp932_copy_field(identity.server_address, sizeof identity.server_address,
                         field_text(entry.ip_addr, sizeof entry.ip_addr));
    // Only the low 16 bits survive: 65537 is stored as port 1.
    identity.port = static_cast<uint16_t>(entry.port & 0xFFFF);
    qv::cp932_copy_field(identity.password, sizeof identity.password, field_text(entry.password, sizeof entry.password));
    qv::cp932_copy_field(identity.player_name, sizeof identity.player_name, field_text(entry.name, sizeof entry.name));
    identity.delay = entry.delay;
    identity.key_rate = static_cast<uint8_t>(entry.keyrate & 0xFF);
    identity.client_key = client_key;
    identity.set = 1;
}
