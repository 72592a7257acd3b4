#include "client/scene/net_session.h"

#include "net/player_manager.h"
#include "platform/os/socket.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

Host_lookup::Host_lookup(std::string host) : shared_(std::make_shared<Shared>()), host_(std::move(host)) {
    std::thread([shared = shared_, name = host_] {
        uint32_t address = 0;
        if (qv::resolve_ipv4(name.c_str(), address)) {
            shared->address = address;
            shared->status.store(Status::found);
        } else {
            shared->status.store(Status::not_found);
        }
    }).detach();
}

std::string dotted_address(uint32_t network_order) {
    uint8_t b[4];
    std::memcpy(b, &network_order, sizeof b);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

Net_session::Net_session(_GAMERULE& rule, Lobby_chat_storage chat)
    : lobby(network, player_manager(), rule, &batches, chat), list_base_url(list_host_base_url()) {}

Net_session::~Net_session() {
    list_fetch.cancel();
    if (network.running()) network.stop();
    player_manager().clear();
}
