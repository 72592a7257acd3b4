// Hostile lobby traffic: each input is a run of messages (type choice, length field,
// payload bytes) given to the client's mirror and to the server's hello, selection and
// chat readers. The mirror must keep at most 64 players, each under the id its entry
// names; texts read must stay inside their fields; no hello gives a server password
// longer than a hello carries; a selection taken leaves the server's own fields.
#include "fuzz/fuzz_common.h"
#include "net/messages.h"
#include "net/player_manager.h"
#include "net/player_mirror.h"
#include "server/message_handlers.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t TYPES[] = {PACKET_TYPE_SERVER_HELLO,        PACKET_TYPE_PLAYER_LIST,  PACKET_TYPE_SERVER_JOIN,
                              PACKET_TYPE_SERVER_PLAYER_ENTRY, PACKET_TYPE_SERVER_LEAVE, PACKET_TYPE_CLIENT_HELLO,
                              PACKET_TYPE_CHAT_DATA,           PACKET_TYPE_ERROR,        PACKET_TYPE_CLIENT_SELECT_STATE};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Player_Manager mirror;
    Player_Manager server;
    server.add(1).client_key[0] = 7;
    _GAMERULE rule_of_room;
    rule_of_room.set_defaults();
    size_t at = 0;
    while (size - at >= 4) {
        const uint32_t type = TYPES[data[at] % (sizeof TYPES / sizeof TYPES[0])];
        const bool exact = data[at + 1] & 1;
        const uint32_t payload = (static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3]) % (PACKET_MAX_PAYLOAD + 1);
        at += 4;
        PacketData p{};
        const Packet_length_rule* rule = packet_length_rule(type);
        packet_frame(p, type, 0, exact ? rule->min_length - PACKET_TAIL_SIZE : payload);
        const size_t take = std::min<size_t>(size - at, packet_length(p) - PACKET_TAIL_SIZE);
        std::memcpy(packet_payload(p), data + at, take);
        at += take;

        if (mirror_lobby_message(mirror, p)) {
            std::lock_guard<std::recursive_mutex> hold(mirror.lock);
            if (mirror.players.size() > 64) std::abort();
            for (const auto& [key, player] : mirror.players)
                if (static_cast<uint32_t>(player->entry.slot.id) != key || key >= 64 ||
                    std::strlen(player->entry.slot.name) >= sizeof player->entry.slot.name)
                    std::abort();
        }
        if (!packet_length_accept(p)) continue;
        if (type == PACKET_TYPE_CLIENT_HELLO) {
            const Client_hello_fields h = read_client_hello(p);
            if (h.name.size() > 16 || h.password.size() > 16) std::abort();
            check_client_hello(h, "pw", server, 2);
            if (check_client_hello(h, std::string(HELLO_PASSWORD_FIELD, 'n'), server, 2) == Hello_verdict::accepted)
                std::abort();
        } else if (type == PACKET_TYPE_CLIENT_SELECT_STATE) {
            const _PLAYERSLOT_EX wanted = read_entry(packet_payload(p));
            if (!selection_refusal(wanted, rule_of_room).empty()) continue;
            Player player;
            player.set_authority(3, -1, CHARASELECT_STATE_PLAYER_WATCHING, 0);
            std::strcpy(player.entry.slot.name, "host");
            player.take_client_entry(wanted);
            const _PLAYERSLOT& s = player.entry.slot;
            if (s.id != 3 || s.slot != -1 || s.score != 0 || s.state != CHARASELECT_STATE_PLAYER_WATCHING ||
                std::strcmp(s.name, "host") != 0 || player.entry.ping != wanted.ping ||
                std::memcmp(player.entry.battle_totals, wanted.battle_totals, sizeof wanted.battle_totals) != 0)
                std::abort();
        } else if (type == PACKET_TYPE_CHAT_DATA) {
            const _CHATDATA c = read_chat_data(p);
            if (std::strlen(c.name) >= sizeof c.name || std::strlen(c.text) >= sizeof c.text) std::abort();
        } else if (type == PACKET_TYPE_ERROR) {
            if (read_text_message(p).size() > ERROR_TEXT_FIELD) std::abort();
        }
    }
    return 0;
}
