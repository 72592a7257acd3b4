#include "client/screens/lobby_screen.h"

#include "client/battle/battle_panels.h"
#include "client/shell/client_sound.h"
#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw.h"
#include "client/scene/scene_draw_tail.h"
#include "client/screens/chara_select.h"
#include "client/screens/lobby_list.h"
#include "client/screens/lobby_rule_panel.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"
#include "game/core/random_source.h"
#include "game/core/sound_output.h"
#include "game/records/game_type.h"
#include "net/messages.h"
#include "net/packet_pool.h"
#include "net/player_manager.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// 'Enterキーでチャットモード'
constexpr char CHAT_HINT[] = "Enter\x83L\x81[\x82\xC5\x83`\x83\x83\x83" "b\x83g\x83\x82\x81[\x83h";
// The random choice of the lobby is drawn among these machines.
constexpr int32_t LOBBY_RANDOM_MACHINES[] = {0, 1, 2, 3, 4, 8};
constexpr int32_t LOBBY_RANDOM_DRAW = 6;
constexpr int32_t REFUSAL_BUFFER = 256;


void send_ping(Game_Scene& s, Net_session& n) {
    lobby_send_ping(n.lobby);
    n.lobby_ping_ms = s.clock_ms();
}

// The own entry as the server is told it: the window's slot, the battle-record
// totals and the measured ping.
_PLAYERSLOT_EX own_entry(Game_Scene& s) {
    _PLAYERSLOT_EX e;
    e.init();
    e.slot = s.select_window.slot;
    Battle_record record;
    static_assert(sizeof record == SAVE_BLOCK3_SIZE);
    std::memcpy(&record, s.battle_records.data(), sizeof record);
    sum_battle_records(record, e.battle_totals);
    e.ping = s.ping_ms;
    return e;
}

// The own entry of the mirror: the player of own_player_id, or null (caller holds the lock).
Player* own_player(Game_Scene& s, Net_session& n) {
    if (s.own_player_id < 0) return nullptr;
    return n.lobby.players.find(static_cast<uint32_t>(s.own_player_id));
}

// Stores the entry in the mirror (unless `keep_selected` and the mirror already
// holds the own entry as selected) and sends it as the client's selection.
void store_and_send(Game_Scene& s, Net_session& n, const _PLAYERSLOT_EX& entry, bool keep_selected) {
    {
        std::lock_guard<std::recursive_mutex> hold(n.lobby.players.lock);
        Player* me = own_player(s, n);
        if (me && !(keep_selected && me->entry.slot.state == CHARASELECT_STATE_PLAYER_SELECTED)) me->entry = entry;
    }
    ui_sound(s, UI_SOUND_BACK);
    net_send_built(n, [&](PacketData& p) { make_select_state(p, entry); });
}

int32_t own_mirror_state(Game_Scene& s, Net_session& n) {
    std::lock_guard<std::recursive_mutex> hold(n.lobby.players.lock);
    const Player* me = own_player(s, n);
    return me ? me->entry.slot.state : 0;
}

struct Room_counts {
    int32_t selecting = 0, selected = 0;
};

Room_counts count_room(Net_session& n) {
    Room_counts c;
    std::lock_guard<std::recursive_mutex> hold(n.lobby.players.lock);
    for (const auto& [key, player] : n.lobby.players.players) {
        if (!player) continue;
        if (player->entry.slot.state == CHARASELECT_STATE_PLAYER_SELECTING) ++c.selecting;
        if (player->entry.slot.state == CHARASELECT_STATE_PLAYER_SELECTED) ++c.selected;
    }
    return c;
}

// The chat entry (scope all) when it is open: true when it took this frame's input.
bool run_chat(Game_Scene& s, Net_session& n) {
    if (s.text_entry_mode != 1) return false;
    char typed[TEXT_ENTRY_MAX_TYPED + 1];
    const int done = take_text_entry(s.text_entry, typed, static_cast<int8_t>(sizeof typed));
    n.lobby.text_entry_mode = 1;
    const bool took = chat_send(n.lobby, 0, done, typed);
    if (!n.lobby.text_entry_mode) {
        s.text_entry_mode = 0;
        close_ime(s.text_entry);
    }
    return took;
}

void close_chat(Game_Scene& s) {
    if (s.text_entry_mode == 0) return;
    s.text_entry_mode = 0;
    close_ime(s.text_entry);
}

// Leaving from the selection window's back: the server is told and its answer
// awaited in the disconnect state; a connection already gone goes to the title.
void leave_lobby(Game_Scene& s, Net_session& n) {
    ui_sound(s, UI_SOUND_BACK);
    // The room's chat goes with the room: its log is not drawn over what follows.
    s.forget_chat();
    const bool closed = s.join_step == JOIN_STEP_FAILED || n.lobby.join_step == JOIN_STEP_FAILED ||
                        !n.network.running() || !n.network.has_connection(n.lobby.server_conn);
    if (closed) {
        close_chat(s);
        lobby_cancel(n.lobby);
        if (s.fade_to(SCENE_TITLE)) s.start_loader();
        return;
    }
    s.state = SCENE_DISCONNECT;
    n.disconnect_frames = 0;
    net_send_built(n, [](PacketData& p) { make_client_disconnect(p, 0); });
    n.lobby.players.clear();
}

// The window's result acted on. False when the client left the lobby.
bool act_on_selection(Game_Scene& s, Net_session& n, int8_t result, const uint8_t* variant_counts) {
    _PLAYERSLOT& slot = s.select_window.slot;
    if (result == -1) {
        leave_lobby(s, n);
        return false;
    }
    if (result == 1) {
        if (s.select_window.mode == SELECTWIN_COUNTDOWN && slot.character == CHARACTER_RANDOM) {
            slot.character = lobby_random_machine(s, variant_counts);
            slot.type = 0;
            slot.colour = 0;
            slot.team = 0;
        }
        store_and_send(s, n, own_entry(s), true);
    }
    // The confirmation's voice; a random choice has no voice set until it is drawn.
    if (result == 4 && slot.character >= 0 && slot.character < CHARACTER_RANDOM) {
        const cv_cfg* voices = s.match.resources.roster.voices(slot.character, slot.type);
        if (voices && s.host.voices) voices->play_key_voice(SELECT_VOICE_KEY, *s.host.voices);
    }
    if (result >= 1 && result <= 4 && slot.character >= 0 && slot.character < CHARACTER_RANDOM)
        s.load_preview_model(slot.character, preview_stand_motion(slot.type));
    return true;
}

// The selection page: text entry, refusal, Tab to the rule panel, chat or window.
// False when the client left the lobby.
bool selection_page(Game_Scene& s, Net_session& n, _INPUTDATA& in) {
    if (s.text_entry_mode) in.release_buttons();
    if (s.refusal_shown && (ui_decide_pressed(in) || ui_cancel_pressed(in))) s.refusal_shown = 0;
    _SELECTWINDOW& w = s.select_window;
    if (s.tab_held && s.text_entry_mode == 0 && w.mode == SELECTWIN_ROSTER) {
        // The room's rule as the server sent it, whole: what the panel does not edit
        // goes back unchanged.
        s.lobby_rule = n.lobby.received_rule;
        s.menu_cursor = 1;
        return true;
    }
    const Room_counts room = count_room(n);
    bool window_input = true;
    if (room.selecting < 2 && (room.selecting + room.selected >= 2 || room.selected > 0)) {
        // The selection takes the input now; a line the player finished is still sent.
        run_chat(s, n);
        close_chat(s);
    } else {
        window_input = !run_chat(s, n);
    }
    // Once nobody selects any more and someone has, the server starts the match.
    if (s.menu_page != -1 || (room.selecting == 0 && room.selected > 0)) return true;

    uint8_t variant_counts[SELECT_MACHINES];
    Select_context c = chara_select_context(s, variant_counts);
    c.team_game = (s.net_rule.game_flg & GAME_FLG_RANDOM_TEAM) == 0 && game_type_team(s.net_rule.game_type) ? 1 : 0;
    _INPUTDATA window_in = in;
    if (!window_input) window_in.release_buttons();
    const int8_t result = select_window_update(w, window_in, s.cursor_x, s.cursor_y,
                                               window_input && s.direction_hold == 1, c);
    if (w.mode == SELECTWIN_COUNTDOWN && own_mirror_state(s, n) == CHARASELECT_STATE_PLAYER_SELECTED)
        w.mode = SELECTWIN_READY;
    return act_on_selection(s, n, result, variant_counts);
}

// The rule panel page: the chat runs here as on the selection page, and while it has
// the keyboard the panel waits; a confirmed rule goes to the server.
void rule_page(Game_Scene& s, Net_session& n, const _INPUTDATA& in) {
    if (run_chat(s, n)) return;
    const Ui_centre c = ui_centre(s);
    if (lobby_rule_panel_update(s, in, s.lobby_rule, static_cast<int32_t>(c.cx), static_cast<int32_t>(c.cy)) !=
        RULE_PANEL_SEND)
        return;
    net_send_built(n, [&](PacketData& p) { make_game_rule(p, s.lobby_rule); });
    s.menu_page = -1;
}

// The server refused something (a text it sent): back to the entry menu as a watcher.
void refused(Game_Scene& s, Net_session& n) {
    s.refusal_text.assign(n.lobby.refusal_text, strnlen(n.lobby.refusal_text, sizeof n.lobby.refusal_text));
    s.refusal_shown = 1;
    s.select_window.mode = SELECTWIN_MENU;
    s.select_window.slot.state = CHARASELECT_STATE_PLAYER_WATCHING;
    _PLAYERSLOT_EX e = own_entry(s);
    store_and_send(s, n, e, false);
}

// The participant rows by pointer and keys (selection page only).
void row_selection(Game_Scene& s, Net_session& n, const _INPUTDATA& in) {
    const int32_t rows = static_cast<int32_t>(n.lobby.players.count());
    const bool pressed = s.direction_hold == 1 && in.direction != 0;
    const Lobby_rows layout = lobby_rows(ui_centre(s).height);
    if (!pressed) {
        s.menu_page = -1;
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t top = layout.top + layout.step * i;
            if (point_in_rect(s.cursor_x, s.cursor_y, LOBBY_ROW_LEFT, top, LOBBY_ROW_RIGHT, top + layout.step))
                s.menu_page = static_cast<int8_t>(i);
        }
    } else if (s.menu_page == -1) {
        const _SELECTWINDOW& w = s.select_window;
        const bool may_enter = w.mode != SELECTWIN_ROSTER || (w.cursor % 2 == 0 && w.count != 0);
        if ((in.direction & INPUT_DIR_LEFT) && may_enter && rows > 0) s.menu_page = 0;
    } else if (rows > 0) {
        if (in.direction & INPUT_DIR_UP) {
            s.menu_page = static_cast<int8_t>(s.menu_page <= 0 ? rows - 1 : s.menu_page - 1);
            ui_sound(s, UI_SOUND_MOVE);
        } else if (in.direction & INPUT_DIR_DOWN) {
            s.menu_page = static_cast<int8_t>(s.menu_page + 1 >= rows ? 0 : s.menu_page + 1);
            ui_sound(s, UI_SOUND_MOVE);
        } else if (in.direction & INPUT_DIR_RIGHT) {
            s.menu_page = -1;
            const Ui_centre c = ui_centre(s);
            select_window_place_pointer(s.save_records.save_flags, s.cursor_x, s.cursor_y, s.select_window,
                                        static_cast<int32_t>(c.cx), static_cast<int32_t>(c.cy));
        }
    }
    if (s.menu_page >= 0) {
        s.cursor_x = 260;
        s.cursor_y = layout.top + layout.step * s.menu_page + LOBBY_ROW_STEP / 2;
    }
}

// The participant rows by pointer and keys, while the window is past its entry menu,
// and the ten-second ping. The rows are drawn on the selection page only: on the rule
// panel they neither take the keys nor move the pointer, which the panel needs.
void participant_rows(Game_Scene& s, Net_session& n, const _INPUTDATA& in) {
    if (s.menu_cursor <= 0) row_selection(s, n, in);
    if (s.clock_ms() - n.lobby_ping_ms >= LOBBY_PING_INTERVAL_MS) send_ping(s, n);
}

// The server starts a match: the start table it sent goes to the battle's build. The
// network threads keep taking the match's frames while the loader rebuilds the world.
void match_starts(Game_Scene& s, Net_session& n) {
    close_chat(s);
    if (n.lobby.start_table)
        s.start_table = std::make_unique<_PLAYERTABLE>(*n.lobby.start_table);
    else
        s.start_table.reset();
    s.fade_to_net_battle();
}

}  // namespace

uint32_t lobby_list_flags(const Game_Scene& s) {
    uint32_t flags = 0;
    if (game_type_team(s.stage_record.game_type) && (s.stage_record.game_flg & GAME_FLG_RANDOM_TEAM) == 0)
        flags |= LOBBY_LIST_TEAM_BARS;
    if (s.net_rule.game_flg & GAME_FLG_HIDDEN_MACHINES) flags |= LOBBY_LIST_HIDE_MACHINES;
    return flags;
}

int32_t lobby_random_machine(const Game_Scene& s, const uint8_t* variant_counts) {
    int32_t candidates[LOBBY_RANDOM_DRAW];
    int32_t count = 0;
    for (int32_t machine : LOBBY_RANDOM_MACHINES) {
        const int32_t cell = machine == 8 ? 5 : machine;  // machine 8 stands in cell 5
        const bool allowed = s.net_rule.game_usechara[cell] != 0;
        const bool loaded = !variant_counts || variant_counts[machine] > 0;
        if (allowed && loaded) candidates[count++] = machine;
    }
    return count > 0 ? candidates[random_below(count)] : random_machine(LOBBY_RANDOM_DRAW);
}

namespace {

struct Box {
    float left, top, right, bottom;
};

bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Box box_of(const Select_rect& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

constexpr float PANEL_WIDTH = 256.0f, PLATE_HEIGHT = 64.0f, GAP = 8.0f;
// The description's nine lines in the large font with the window's margins.
constexpr float TEXT_MIN_HEIGHT = 176.0f, TEXT_FULL_HEIGHT = 320.0f;

// Every item the selection window shows in any of the lobby's modes, where it stands
// without the lobby's moves: the entry menu, the roster's cells, the team, confirm and
// watch panel.
std::vector<Box> window_items(const Game_Scene& s, int32_t cx, int32_t cy) {
    std::vector<Box> items;
    const Select_layout l = select_layout(cx, cy);
    items.push_back({float(cx + 128 + l.menu_dx), float(cy - 80 + l.menu_dy), float(cx + 384 + l.menu_dx),
                     float(cy + 112 + l.menu_dy)});
    const int32_t n = select_roster_length(s.save_records.save_flags);
    for (int32_t k = 0; k < n && k < SELECT_ROSTER_CELLS; ++k) items.push_back(box_of(select_cell_rect(k, cx, cy)));
    items.push_back({float(cx + 208 + l.choice_dx), float(cy - 96), float(cx + 464 + l.choice_dx), float(cy + 32)});
    return items;
}

// The back button's image (256 x 64) where the window puts it unmoved.
Box back_image(int32_t cx, int32_t cy) {
    _SELECTWINDOW unmoved;
    const Select_rect r = select_back_rect(unmoved, cx, cy);
    return {float(r.left), float(r.top), float(r.left) + 256.0f, float(r.top) + 64.0f};
}

// The lowest bottom of the boxes that meet the column [left, right), plus the gap; or top.
float below(const std::vector<Box>& boxes, float left, float right, float top) {
    for (const Box& b : boxes)
        if (b.left < right && left < b.right) top = std::max(top, b.bottom + GAP);
    return top;
}

}  // namespace

Lobby_panel lobby_panel(const Game_Scene& s, int32_t width, int32_t height) {
    Lobby_panel out;
    const int32_t cx = width / 2, cy = height / 2;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const std::vector<Box> items = window_items(s, cx, cy);
    const Box back = back_image(cx, cy);
    const Box title{float(cx - 216), 0.0f, float(cx + 296), 64.0f};
    const Box list{0.0f, 0.0f, 496.0f + GAP, static_cast<float>(lobby_rows(height).window_bottom)};
    const Box chat{0.0f, H - static_cast<float>(CHAT_LOG_RISE), 480.0f + GAP, H};
    const Box notice{W - 320.0f, 0.0f, W - 64.0f, H};  // the notice's column
    std::vector<Box> taken = items;
    for (const Box& b : {back, title, list, chat, notice}) taken.push_back(b);

    // The selection screen's own places.
    const Select_info_place own = select_info_place(float(cx), float(cy));
    const Box own_box{own.text_left, own.text_top, std::max(own.text_right, own.plate_x + PANEL_WIDTH),
                      std::max(own.text_bottom, own.plate_y + PLATE_HEIGHT)};
    if (own_box.top >= 0.0f && own_box.bottom <= H &&
        std::none_of(taken.begin(), taken.end(), [&](const Box& b) { return overlap(b, own_box); })) {
        out.shown = true;
        out.place = own;
        return out;
    }

    // A column right of the list, the notice and the back button right of it.
    const float x0 = list.right, x1 = x0 + PANEL_WIDTH, right_column = x1 + GAP;
    if (right_column + PANEL_WIDTH > W) return out;
    const float top = below(items, x0, x1, title.bottom + GAP);
    const float bottom = H - GAP;
    if (bottom - top < TEXT_MIN_HEIGHT + GAP + PLATE_HEIGHT) return out;
    // Window frames are drawn in 16-pixel tiles: the window's height is a whole number of them.
    const float text_height = std::floor(std::min(TEXT_FULL_HEIGHT, bottom - top - GAP - PLATE_HEIGHT) / 16.0f) * 16.0f;
    if (text_height < TEXT_MIN_HEIGHT) return out;
    // As near the selection screen's height as the column allows.
    const float text_top = std::clamp(own.text_top, top, bottom - GAP - PLATE_HEIGHT - text_height);
    Select_info_place& p = out.place;
    p.text_left = x0;
    p.text_top = text_top;
    p.text_right = x1;
    p.text_bottom = text_top + text_height;
    p.preview_side = std::min(PANEL_WIDTH, text_height);
    p.preview_x = x0 + (PANEL_WIDTH - p.preview_side) / 2.0f;
    p.preview_y = p.text_bottom - p.preview_side;
    p.plate_x = x0;
    p.plate_y = p.text_bottom + GAP;
    const Box panel{x0, p.text_top, x1, p.plate_y + PLATE_HEIGHT};

    // Where the notice or the back button would lie on the panel, both stand in the
    // right column under the window's items there, the button under the notice.
    const Box notice_default{W - 320.0f, 0.0f, W - 320.0f + LOBBY_NOTICE_WIDTH, H};
    if (overlap(notice_default, panel) || overlap(back, panel)) {
        const float right_top = below(items, right_column, right_column + PANEL_WIDTH, title.bottom + GAP);
        const float back_top = right_top + LOBBY_NOTICE_HEIGHT + GAP;
        if (back_top + PLATE_HEIGHT > bottom) return out;
        out.notice_moved = true;
        out.notice_x = right_column;
        out.notice_y = right_top;
        out.back_shift_x = static_cast<int32_t>(right_column - back.left);
        out.back_shift_y = static_cast<int32_t>(back_top - back.top);
    }
    out.shown = true;
    return out;
}

bool Game_Scene::update_lobby(const _INPUTDATA& input) {
    sound_output().bgm_select_track(0);
    ui_cursor_clamp(*this, input.view_x, input.view_y);
    if (!net) {
        if (fade_to(SCENE_TITLE)) start_loader();
        return true;
    }
    Net_session& n = *net;
    // The back button stands where the screen's layout puts it beside the info panel.
    const Lobby_panel panel = lobby_panel(*this, host.screen_width, host.screen_height);
    select_window.back_shift_x = panel.back_shift_x;
    select_window.back_shift_y = panel.back_shift_y;
    // A client that joined while a match runs may only watch or leave until the next rule.
    select_window.match_running = n.lobby.watching;
    _INPUTDATA in = input;
    if (menu_cursor <= 0) {
        if (!selection_page(*this, n, in)) return true;
    } else {
        rule_page(*this, n, in);
    }
    if (frame_counter % LOBBY_PING_FRAMES == 0) send_ping(*this, n);
    switch (lobby_poll(n.lobby)) {
    case LOBBY_POLL_MATCH_STARTS: match_starts(*this, n); break;
    case LOBBY_POLL_GONE:
        // The server ended the connection (it stopped, or dropped this client).
        qv::console_write("The server ended the connection: back to the title.\n");
        close_chat(*this);
        dropped_by_server();
        if (fade_to(SCENE_TITLE)) start_loader();
        break;
    case LOBBY_POLL_TEXT: refused(*this, n); break;
    default:
        if (select_window.mode != SELECTWIN_MENU) participant_rows(*this, n, in);
        // A server that answers nothing, not even a ping, for the watch's bound is
        // gone (stopped, or its machine lost) though its connection stays open.
        if (state == SCENE_LOBBY && !transition_started_ && server_gone_silent(n)) {
            qv::console_printf("The server said nothing for %u s: back to the title.\n",
                               static_cast<unsigned>(n.silence.limit_ms() / 1000));
            close_chat(*this);
            sent_home(CONNECTION_TIMED_OUT_TEXT);
            lobby_cancel(n.lobby);
            if (fade_to(SCENE_TITLE)) start_loader();
            return true;
        }
        break;
    }
    ping_ms = n.lobby.ping_ms;
    select_window.match_running = n.lobby.watching;
    return true;
}

float lobby_notice_top(const Game_Scene& s, float cx, float cy, float screen_height) {
    const _SELECTWINDOW& w = s.select_window;
    const int32_t icx = static_cast<int32_t>(cx), icy = static_cast<int32_t>(cy);
    // The items the window shows in this mode that the notice could cover, top first.
    std::vector<Select_rect> items;
    if (w.mode == SELECTWIN_MENU) {
        const Select_layout l = select_layout(icx, icy);
        items.push_back({icx + 128 + l.menu_dx, icy - 80 + l.menu_dy, icx + 384 + l.menu_dx, icy + 112 + l.menu_dy});
    } else if (w.mode == SELECTWIN_ROSTER) {
        const int32_t n = select_roster_length(s.save_records.save_flags);
        for (int32_t k = 0; k < n && k < SELECT_ROSTER_CELLS; ++k) items.push_back(select_cell_rect(k, icx, icy));
    }
    const float left = static_cast<float>(ui_centre(s).width - 320);
    const auto overlaps = [&](const Select_rect& r, float top) {
        return left < static_cast<float>(r.right) && left + LOBBY_NOTICE_WIDTH > static_cast<float>(r.left) &&
               top < static_cast<float>(r.bottom) && top + LOBBY_NOTICE_HEIGHT > static_cast<float>(r.top);
    };
    const auto clear_items = [&](float top) {
        for (const Select_rect& r : items)
            if (overlaps(r, top)) top = static_cast<float>(r.bottom);
        return top;
    };
    float top = clear_items(screen_height - 240.0f);
    // The back button below the roster and the team choice: the notice rises to end
    // above it, though never onto the items above (where the room between them is
    // too short, it keeps to the items and may reach the button's upper edge).
    if (w.mode == SELECTWIN_ROSTER || w.mode == SELECTWIN_TEAM) {
        const Select_rect back = select_back_rect(w, icx, icy);
        if (overlaps(back, top)) top = clear_items(static_cast<float>(back.top) - LOBBY_NOTICE_HEIGHT);
    }
    return top;
}

bool draw_lobby_screen(Game_Scene& s, float cx, float cy) {
    const Ui_centre c = ui_centre(s);
    const int32_t h = c.height;
    const float fh = static_cast<float>(h);
    if (s.menu_cursor > 0) {
        draw_net_rule_screen(s, s.lobby_rule, cx, cy);
    } else {
        // The participant list stands where the machine's description, preview and
        // plate stand on the selection screen: they are drawn where the screen has room
        // for them beside it, and left out where it has none (800 x 600).
        const Lobby_panel panel = lobby_panel(s, c.width, h);
        s.select_window.back_shift_x = panel.back_shift_x;
        s.select_window.back_shift_y = panel.back_shift_y;
        draw_selection_panels(s, cx, cy, false);
        if (panel.shown) draw_select_info_details(s, panel.place);
        draw_lobby_player_list(s, lobby_list_flags(s));
        if (panel.notice_moved)
            draw_match_in_progress_notice(s, 0, panel.notice_x, panel.notice_y);
        else
            draw_match_in_progress_notice(s, 0, static_cast<float>(c.width - 320), lobby_notice_top(s, cx, cy, fh));
    }
    if (s.text_entry_mode == 0) {
        // Where the chat entry opens (beside the rule page where it would lie under it).
        const Chat_columns cols = chat_columns(s, c);
        draw_window_frame(s, static_cast<float>(cols.left), fh - 80.0f, static_cast<float>(cols.right), fh - 24.0f);
        if (s.net_rule.chat == 0) draw_text(s.font_small, CHAT_HINT, cols.left + 8, h - 72);
    }
    if (s.refusal_shown) {
        draw_window_frame(s, 144.0f, 128.0f, 464.0f, 224.0f);
        char text[REFUSAL_BUFFER];
        const size_t length = std::min(s.refusal_text.size(), sizeof text - 1);
        std::memcpy(text, s.refusal_text.data(), length);
        text[length] = 0;
        draw_text(s.font_large, text, 154, 138);
    }
    draw_bgm_notice(s, false, static_cast<int32_t>(cx), h);
    return true;
}

void install_lobby_screens() { set_scene_screen_draw(SCENE_LOBBY, draw_lobby_screen); }
