/*
 * Builds the status text by appending pieces to one string under a fixed byte bound. Labels and
 * state words are written in UTF-8 and converted to CP932 once, at first use, since the text mixes
 * them with names already in CP932. A piece that does not fit whole ends the building, and what
 * was gathered so far is returned.
 */
#include "server/status_text.h"

#include "net/player_manager.h"
#include "platform/os/cp932.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The texts of the player states, CP932.
std::string cp932(std::string_view utf8) {
    std::string out;
    qv::utf8_to_cp932(utf8, out);
    return out;
}

const std::string& state_line(int32_t state) {
    static const std::string selecting = cp932("キャラクターセレクト中\n"), selected = cp932("キャラクターセレクト完了\n"),
                             watching = cp932("観戦\n"), playing = cp932("対戦中\n"), none;
    switch (state) {
    case CHARASELECT_STATE_PLAYER_SELECTING: return selecting;
    case CHARASELECT_STATE_PLAYER_SELECTED: return selected;
    case CHARASELECT_STATE_PLAYER_WATCHING:
    case CHARASELECT_STATE_PLAYER_SPECTATING: return watching;
    case CHARASELECT_STATE_PLAYER_PLAYING: return playing;
    default: return none;
    }
}

// Appends what fits of piece; false once the text is full.
bool append_bounded(std::string& text, std::string_view piece) {
    // This cannot wrap below zero: the cut length never exceeds the room, so the text never passes
    // the bound.
    const size_t room = STATUS_TEXT_MAX - text.size();
    const size_t take = qv::cp932_cut_length(piece, room);
    text.append(piece.substr(0, take));
    return take == piece.size();
}

} // namespace

std::string build_status_text(std::string_view server_name, Player_Manager& registry) {
    std::string text;
    text.reserve(STATUS_TEXT_MAX);
    // A server name that fills the bound returns here, before the player lock is taken.
    if (!append_bounded(text, server_name) || !append_bounded(text, " \n")) return text;
    static const std::string id_label = cp932("ID "), name_label = cp932(" 名前 ");
    std::lock_guard<std::recursive_mutex> hold(registry.lock);
    for (const auto& [key, player] : registry.players) {
        const _PLAYERSLOT& slot = player->entry.slot;
        // The longest result is 34 characters (6 + 10 digits, 6 + 11 with a sign, and a tab), so
        // 64 bytes hold it.
        char numbers[64];
        std::string line = id_label + std::to_string(player->id) + name_label;
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        line.append(slot.name, strnlen(slot.name, sizeof slot.name));
        std::snprintf(numbers, sizeof numbers, "\tsock %" PRIu32 "\tping %" PRId32 "\t", player->socket,
                      player->entry.ping);
        line += numbers;
        line += state_line(player->state);
        if (!append_bounded(text, line)) break;
    }
    return text;
}
