#include "client/screens/connect_screen.h"

#include "client/scene/net_session.h"
#include "client/scene/scene.h"
#include "client/scene/scene_draw.h"
#include "client/screens/menu_input.h"
#include "client/shell/text_draw.h"
#include "client/shell/text_entry.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_pointer.h"
#include "client/ui/ui_window_frame.h"
#include "game/core/sound_output.h"
#include "net/messages.h"
#include "platform/os/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Texts of the screen (CP932).
// 'サーバへ接続します'
constexpr char CONNECT_HEADING[] = "\x83T\x81[\x83o\x82\xD6\x90\xDA\x91\xB1\x82\xB5\x82\xDC\x82\xB7";
// 'IP：'
constexpr char LABEL_IP[] = "IP\x81" "F";
// 'port：'
constexpr char LABEL_PORT[] = "port\x81" "F";
// 'name：'
constexpr char LABEL_NAME[] = "name\x81" "F";
// 'pass： '
constexpr char LABEL_PASS[] = "pass\x81" "F ";
// 'サーバリスト'
constexpr char LIST_LABEL[] = "\x83T\x81[\x83o\x83\x8A\x83X\x83g";
// 'サーバ名：'
constexpr char LIST_NAME[] = "\x83T\x81[\x83o\x96\xBC\x81" "F";
// 'パス：'
constexpr char LIST_PASS[] = "\x83p\x83X\x81" "F";
// '有'
constexpr char LIST_YES[] = "\x97L";
// '無'
constexpr char LIST_NO[] = "\x96\xB3";
// '参戦：'
constexpr char LIST_PLAYERS[] = "\x8EQ\x90\xED\x81" "F";
// '接続が確立されました\n情報収集中です'
constexpr char ESTABLISHED[] = "\x90\xDA\x91\xB1\x82\xAA\x8Am\x97\xA7\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\n\x8F\xEE\x95\xF1\x8E\xFB\x8FW\x92\x86\x82\xC5\x82\xB7";
// 'サーバへ接続中\nIP '
constexpr char CONNECTING[] = "\x83T\x81[\x83o\x82\xD6\x90\xDA\x91\xB1\x92\x86\nIP ";
// '不正なデータを受信したので\n接続を切断しました'
constexpr char BAD_DATA[] = "\x95s\x90\xB3\x82\xC8\x83" "f\x81[\x83^\x82\xF0\x8E\xF3\x90M\x82\xB5\x82\xBD\x82\xCC\x82\xC5\n\x90\xDA\x91\xB1\x82\xF0\x90\xD8\x92" "f\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// 'キャンセル\n'
constexpr char CANCELLED[] = "\x83L\x83\x83\x83\x93\x83Z\x83\x8B\n";
// The form's own lines, each one line of the form's width.
// 'ポート番号は1～65535です': a typed port refused.
constexpr char BAD_PORT[] = "\x83|\x81[\x83g\x94\xD4\x8D\x86\x82\xCD" "1\x81`65535\x82\xC5\x82\xB7";
// 'ホストが見つかりませんでした': the address names no host.
constexpr char HOST_NOT_FOUND[] =
    "\x83z\x83X\x83g\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// 'パスワードは15バイトまでです': a password longer than a hello carries.
constexpr char PASSWORD_TOO_LONG[] =
    "\x83p\x83X\x83\x8F\x81[\x83h\x82\xCD" "15" "\x83o\x83" "C\x83g\x82\xDC\x82\xC5\x82\xC5\x82\xB7";
// '接続先が設定されていません': connected with no settings made.
constexpr char NOT_READY[] =
    "\x90\xDA\x91\xB1\x90\xE6\x82\xAA\x90\xDD\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
// '通信を開始できませんでした': the network threads did not start.
constexpr char START_FAILED[] =
    "\x92\xCA\x90M\x82\xF0\x8A" "J\x8E" "n\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// 'サーバリストを読込中です': the list is being fetched.
constexpr char LIST_READING[] =
    "\x83T\x81[\x83o\x83\x8A\x83X\x83g\x82\xF0\x93\xC7\x8D\x9E\x92\x86\x82\xC5\x82\xB7";
// 'サーバリストを読めませんでした': the list could not be read; a second line says why.
constexpr char LIST_UNREAD[] =
    "\x83T\x81[\x83o\x83\x8A\x83X\x83g\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// 'リストのホスト ': before the list host's name.
constexpr char LIST_HOST[] = "\x83\x8A\x83X\x83g\x82\xCC\x83z\x83X\x83g ";
// ' から応答がありません': the list host could not be reached or did not answer.
constexpr char LIST_NO_ANSWER[] = " \x82\xA9\x82\xE7\x89\x9E\x93\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// ' がエラー ': the list host answered with an error status (its number follows).
constexpr char LIST_ERROR[] = " \x82\xAA\x83G\x83\x89\x81[ ";
// ' を返しました'
constexpr char LIST_ERROR_END[] = " \x82\xF0\x95\xD4\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// '公開中のサーバはありません': the list was read and holds no server.
constexpr char LIST_EMPTY[] =
    "\x8C\xF6\x8AJ\x92\x86\x82\xCC\x83T\x81[\x83o\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

constexpr int8_t HOST_FIELD = 64;   // server_host: 63 bytes and the terminator

// Text columns, in pixels, so that long texts keep inside their frames: the form's
// values (from cx - 218 to before the frame's right edge), the list's server names
// (the password and player columns follow a name 10 pixels a byte, and stay inside
// the list after a name of this width), a hovered server's comment (its window from
// cx - 282 to cx + 112) and the progress window's lines.
constexpr int FORM_VALUE_WIDTH = 256;
constexpr int LIST_NAME_WIDTH = 220;
constexpr int COMMENT_WIDTH = 392;
constexpr int PROGRESS_WIDTH = 320;
constexpr int LIST_HOST_WIDTH = 300;
constexpr int8_t SHORT_FIELD = 17;  // port text, name and password: 16 bytes and the terminator

// The OK (connect) and back buttons, 192 of their 256 drawn pixels: on a screen too
// narrow for their images they move left with them (ui_button_pair_x).
Menu_box button_box(int item, float cx, float cy) {
    const float left = ui_button_pair_x(cx), top = item == CONNECT_ITEM_CONNECT ? cy - 96 : cy - 32;
    return {left, top, left + 192, top + 64};
}

Menu_box form_box(int item, float cx, float cy) {
    switch (item) {
    case CONNECT_ITEM_LIST: return {cx - 266, cy + 84, cx + 30, cy + 108};
    case CONNECT_ITEM_CONNECT:
    case CONNECT_ITEM_BACK: return button_box(item, cx, cy);
    default: {
        const float top = cy - 138 + 24 * static_cast<float>(item);
        return {cx - 246, top, cx + 54, top + 24};
    }
    }
}

// The server list's back button stands under its sixteen rows (the last ends at
// cy + 160), in the form's button column, right of where a hovered row's comment
// window reaches (cx + 128, from 800 pixels wide on): rows of long names carry their
// columns far to the right, and a button at the form's back place would cover the
// password flags and player counts of the rows behind it.
constexpr float LIST_BACK_TOP = 168;

float list_back_x(float cx) { return ui_button_pair_x(cx); }

Menu_box list_box(int item, float cx, float cy) {
    if (item == CONNECT_LIST_BACK) {
        const float left = list_back_x(cx);
        return {left, cy + LIST_BACK_TOP, left + 192, cy + LIST_BACK_TOP + 64};
    }
    const float top = cy - 224 + 24 * static_cast<float>(item);
    return {cx - 282, top, cx, top + 24};
}

int list_rows(const Game_Scene& s) { return std::min(static_cast<int>(s.server_list.size()), CONNECT_LIST_ROWS); }

Net_session& session(Game_Scene& s) {
    if (!s.net) {
        s.net = std::make_unique<Net_session>(s.net_rule, Lobby_chat_storage{&s.chat_log, &s.chat_timer});
        // Tests shorten the watch on a silent server with the match's other waits.
        s.net->silence.set_percent(s.net_cut_time_percent);
    }
    return *s.net;
}

// --- Address form -------------------------------------------------------------------

int field_limit(int item) {
    if (item == CONNECT_ITEM_ADDRESS) return HOST_FIELD - 1;
    if (item == CONNECT_ITEM_PASSWORD) return static_cast<int>(HELLO_PASSWORD_MAX);
    return SHORT_FIELD - 1;
}

void open_field(Game_Scene& s, int item) {
    char port_text[SHORT_FIELD];
    const char* text = port_text;
    size_t width = SHORT_FIELD;
    switch (item) {
    case CONNECT_ITEM_ADDRESS: text = s.server_host; width = sizeof s.server_host; break;
    case CONNECT_ITEM_PORT: std::snprintf(port_text, sizeof port_text, "%d", s.server_port); break;
    case CONNECT_ITEM_NAME: text = s.player_name_net; width = sizeof s.player_name_net; break;
    default: text = s.server_password; width = sizeof s.server_password; break;
    }
    begin_text_entry(s.text_entry, s.host.window);
    // The entry takes what its field keeps (the address 63 bytes, the port and name
    // 16, the password the 15 a hello carries), so that what is typed and shown is
    // what is taken and sent.
    set_text_entry_limit(s.text_entry, field_limit(item));
    set_text_entry(text, s.text_entry, static_cast<int>(strnlen(text, width)));
    s.text_entry_mode = 2;
    s.connect_message.clear();
}

// The typed text into the field being edited; a port that is no number from 1 to
// 65535 is refused with one line and leaves the port as it was.
void take_field(Game_Scene& s) {
    ui_sound(s, 1);
    switch (s.menu_item) {
    case CONNECT_ITEM_ADDRESS:
        std::memset(s.server_host, 0, sizeof s.server_host);
        take_text_entry(s.text_entry, s.server_host, HOST_FIELD);
        break;
    case CONNECT_ITEM_PORT: {
        char text[SHORT_FIELD] = {};
        take_text_entry(s.text_entry, text, SHORT_FIELD);
        if (!parse_port_text(text, s.server_port)) {
            qv::console_write_cp932(std::string("port refused: \"") + text + "\" (1 to 65535)\n");
            s.connect_message = BAD_PORT;
        }
        break;
    }
    case CONNECT_ITEM_NAME: take_text_entry(s.text_entry, s.player_name_net, SHORT_FIELD); break;
    default: take_text_entry(s.text_entry, s.server_password, SHORT_FIELD); break;
    }
    s.text_entry_mode = 0;
    close_ime(s.text_entry);
}

void back_to_title(Game_Scene& s) {
    ui_sound(s, 1);
    s.connect_message.clear();  // the form's line stays with the form
    s.menu_cursor = 5;
    if (s.fade_to(SCENE_TITLE)) s.start_loader();
    s.net.reset();
}

// Connect: the host name is looked up on a thread of its own; the handshake begins
// when it is found (join_step 4 meanwhile, under the handshake's time bound).
void start_connect(Game_Scene& s) {
    Net_session& n = session(s);
    s.connect_message.clear();
    s.refusal_text.clear();
    s.refusal_shown = 0;
    n.lookup = std::make_unique<Host_lookup>(std::string(s.server_host, strnlen(s.server_host, sizeof s.server_host)));
    s.join_step = JOIN_STEP_CONNECTING;
    s.join_frames = 0;
    s.frame_counter = 0;
}

void act_on_form_item(Game_Scene& s) {
    const int item = s.menu_item;
    if (item <= CONNECT_ITEM_PASSWORD) {
        ui_sound(s, 1);
        open_field(s, item);
    } else if (item == CONNECT_ITEM_LIST) {
        ui_sound(s, 1);
        Net_session& n = session(s);
        s.server_list.clear();
        n.list_fetch.start(n.list_base_url);
        n.list_pending = true;
        n.list_status = -1;
        s.menu_item = CONNECT_LIST_BACK;
        s.join_step = JOIN_STEP_SERVER_LIST;
    } else if (item == CONNECT_ITEM_CONNECT) {
        ui_sound(s, 1);
        start_connect(s);
    } else {
        back_to_title(s);
    }
}

void form_update(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    if (s.text_entry_mode == 2) {
        if (ui_decide_pressed(in) || s.text_entry.done) take_field(s);
        return;
    }
    for (int i = CONNECT_ITEM_ADDRESS; i <= CONNECT_ITEM_BACK; ++i) {
        if (menu_pointer_in(s, form_box(i, cx, cy)) && s.menu_item != i) {
            s.menu_item = static_cast<int8_t>(i);
            ui_sound(s, 0);
        }
    }
    if (const int step = menu_key_step(s, in); step != 0) {
        s.menu_item = static_cast<int8_t>((s.menu_item + step + 7) % 7);
        ui_sound(s, 0);
        menu_pointer_to(s, form_box(s.menu_item, cx, cy));
    }
    if (ui_decide_pressed(in)) {
        act_on_form_item(s);
    } else if (ui_cancel_pressed(in)) {
        back_to_title(s);
    }
}

// --- Server list --------------------------------------------------------------------

void leave_list(Game_Scene& s) {
    s.join_step = JOIN_STEP_IDLE;
    s.menu_item = CONNECT_ITEM_CONNECT;
}

void list_update(Game_Scene& s, const _INPUTDATA& in, float cx, float cy) {
    Net_session& n = session(s);
    if (n.list_pending && n.list_fetch.done()) {
        s.server_list = n.list_fetch.take();
        n.list_status = n.list_fetch.reply_status();
        n.list_pending = false;
    }
    const int rows = list_rows(s);
    // A list that shrank under the cursor: back on the back item.
    if (s.menu_item != CONNECT_LIST_BACK && (s.menu_item < 0 || s.menu_item >= rows)) s.menu_item = CONNECT_LIST_BACK;
    for (int i = 0; i < rows; ++i)
        if (menu_pointer_in(s, list_box(i, cx, cy))) s.menu_item = static_cast<int8_t>(i);
    if (menu_pointer_in(s, list_box(CONNECT_LIST_BACK, cx, cy))) s.menu_item = CONNECT_LIST_BACK;
    if (const int step = menu_key_step(s, in); step != 0 && rows > 0) {
        const int m = s.menu_item;
        int next;
        if (step > 0) next = m == CONNECT_LIST_BACK ? 0 : (m + 1 < rows ? m + 1 : CONNECT_LIST_BACK);
        else next = m == CONNECT_LIST_BACK ? rows - 1 : (m > 0 ? m - 1 : CONNECT_LIST_BACK);
        s.menu_item = static_cast<int8_t>(next);
        ui_sound(s, 0);
        menu_pointer_to(s, list_box(next, cx, cy));
    }
    if (ui_decide_pressed(in)) {
        ui_sound(s, 1);
        if (s.menu_item != CONNECT_LIST_BACK) {
            const _SERVERLISTENTRY& e = s.server_list[static_cast<size_t>(s.menu_item)];
            std::memset(s.server_host, 0, sizeof s.server_host);
            std::memcpy(s.server_host, e.address.data(), std::min(e.address.size(), sizeof s.server_host - 1));
            s.server_port = e.port;
        }
        leave_list(s);
    } else if (ui_cancel_pressed(in)) {
        ui_sound(s, 2);
        leave_list(s);
    }
}

// --- Handshake ----------------------------------------------------------------------

// Back on the form with one line saying why; the connection and the mirror are gone.
void end_attempt(Game_Scene& s, std::string message) {
    Net_session& n = session(s);
    n.lookup.reset();
    lobby_cancel(n.lobby);
    s.join_step = JOIN_STEP_IDLE;
    s.menu_item = CONNECT_ITEM_CONNECT;
    s.connect_message = std::move(message);
}

// The form's line for a connect refused before anything was sent.
const char* connect_refused_line(Lobby_failure failure) {
    switch (failure) {
    case Lobby_failure::not_ready: return NOT_READY;
    case Lobby_failure::password_too_long: return PASSWORD_TOO_LONG;
    case Lobby_failure::start_failed: return START_FAILED;
    default: return CONNECT_FAILED_TEXT;
    }
}

// The lookup's outcome: the handshake begins on the address found.
void finish_lookup(Game_Scene& s) {
    Net_session& n = session(s);
    const Host_lookup::Status status = n.lookup->status();
    if (status == Host_lookup::Status::running) return;
    if (status == Host_lookup::Status::not_found) {
        qv::console_write_cp932("host not found: " + n.lookup->host() + "\n");
        end_attempt(s, HOST_NOT_FOUND);
        return;
    }
    _NETIDENTITY id = s.network_identity();
    id.set = 1;
    const std::string dotted = dotted_address(n.lookup->address());
    std::memset(id.server_address, 0, sizeof id.server_address);
    std::memcpy(id.server_address, dotted.data(), std::min(dotted.size(), sizeof id.server_address - 1));
    n.lookup.reset();
    n.lobby.identity = id;
    n.lobby.password_fits = 1;
    n.lobby.input_delay = id.delay;
    if (lobby_connect(n.lobby) != LOBBY_CONNECT_STARTED) {
        // A connect refused at once says so as one refused a moment later does.
        end_attempt(s, connect_refused_line(n.lobby.failure));
        return;
    }
    s.join_step = n.lobby.join_step;
}

void joined(Game_Scene& s) {
    Net_session& n = session(s);
    _PLAYERSLOT_EX own{};
    if (lobby_own_entry(n.lobby, own)) {
        s.select_window.slot = own.slot;
        // The name came over the network: always terminated within its field.
        s.select_window.slot.name[sizeof s.select_window.slot.name - 1] = 0;
    }
    s.own_player_id = n.lobby.own_player_id;
    s.ping_ms = n.lobby.ping_ms;
    s.join_step = JOIN_STEP_JOINED;
    if (s.fade_to(SCENE_LOBBY)) s.start_loader();
}

// A refused join stays shown (the server's text, terminated and at most its field)
// until decide or cancel; a broken one goes back to the form with one line saying
// whether nothing answered at the address, the connection was lost, or the server
// sent what it should not.
void join_failed(Game_Scene& s) {
    Lobby_client& lobby = session(s).lobby;
    if (lobby.join_step == JOIN_STEP_REFUSED) {
        s.refusal_text.assign(lobby.refusal_text, strnlen(lobby.refusal_text, sizeof lobby.refusal_text));
        s.refusal_shown = 1;
        s.join_step = JOIN_STEP_REFUSED;
        return;
    }
    const bool bad_data =
        lobby.failure == Lobby_failure::bad_reply || lobby.failure == Lobby_failure::unexpected_message;
    if (lobby.failure == Lobby_failure::connect_failed) end_attempt(s, CONNECT_FAILED_TEXT);
    else end_attempt(s, bad_data ? BAD_DATA : CONNECTION_CUT_TEXT);
}

void handshake_update(Game_Scene& s, const _INPUTDATA& in) {
    Net_session& n = session(s);
    // A refusal stays shown until decide or cancel takes the form back.
    if (s.join_step == JOIN_STEP_REFUSED) {
        if (ui_decide_pressed(in) || ui_cancel_pressed(in)) {
            ui_sound(s, 4);
            s.refusal_shown = 0;
            end_attempt(s, "");
        }
        return;
    }
    ++s.join_frames;
    if (ui_cancel_pressed(in)) {
        qv::console_write_cp932(CANCELLED);
        ui_sound(s, 4);
        end_attempt(s, "");
        s.menu_item = CONNECT_ITEM_LIST;
        return;
    }
    if (s.join_frames >= JOIN_TIMEOUT_FRAMES) {
        qv::console_write("join timed out\n");
        end_attempt(s, CONNECTION_TIMED_OUT_TEXT);
        return;
    }
    if (n.lookup) {
        finish_lookup(s);
        return;
    }
    const int r = lobby_join_step(n.lobby);
    if (r == LOBBY_JOIN_JOINED) joined(s);
    else if (r == LOBBY_JOIN_FAILED) join_failed(s);
    else s.join_step = n.lobby.join_step;
}

// --- Drawing ------------------------------------------------------------------------

void olive_text(const Game_Scene& s, const char* text, int x, int y) {
    draw_text_rgba(s.font_large, text, x, y, UI_OLIVE.r, UI_OLIVE.g, UI_OLIVE.b, UI_OLIVE.a, 1, 1, 1, 1);
}

// Lines of a text drawn one under the other (16 pixels apart).
void draw_lines(const Game_Scene& s, const std::string& text, int x, int y, bool olive) {
    size_t start = 0;
    for (int line = 0; start <= text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string piece = text.substr(start, end - start);
        if (olive) olive_text(s, piece.c_str(), x, y + 16 * line);
        else draw_text(s.font_large, piece.c_str(), x, y + 16 * line);
        start = end + 1;
    }
}

// What an empty list says: still being read, read and empty, or why it could not be
// read (the list host named, and whether it answered at all).
std::string list_state_text(const Game_Scene& s) {
    if (!s.net || s.net->list_pending) return LIST_READING;
    const long status = s.net->list_status;
    if (status >= 200 && status <= 299) return LIST_EMPTY;
    std::string host = s.net->list_base_url;
    if (host.rfind("http://", 0) == 0) host.erase(0, 7);
    host = text_cut_to_width(host, LIST_HOST_WIDTH, 16);  // the line keeps inside the list's frame
    std::string why = std::string(LIST_UNREAD) + "\n" + LIST_HOST + host;
    if (status <= 0) return why + LIST_NO_ANSWER;
    return why + LIST_ERROR + std::to_string(status) + LIST_ERROR_END;
}

void draw_form(Game_Scene& s, float cx, float cy) {
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    draw_window_frame(s, cx - 282, cy - 172, cx + 64, cy - 12);
    draw_text(s.font_large, CONNECT_HEADING, icx - 266, icy - 162);
    char port_text[16];
    std::snprintf(port_text, sizeof port_text, "%d", s.server_port);
    const std::string host(s.server_host, strnlen(s.server_host, sizeof s.server_host));
    const std::string name(s.player_name_net, strnlen(s.player_name_net, sizeof s.player_name_net));
    const std::string pass(s.server_password, strnlen(s.server_password, sizeof s.server_password));
    const char* labels[4] = {LABEL_IP, LABEL_PORT, LABEL_NAME, LABEL_PASS};
    const std::string values[4] = {text_cut_to_width(host, FORM_VALUE_WIDTH, 16), port_text, name, pass};
    for (int i = 0; i < 4; ++i) {
        const int y = icy - 138 + 24 * i;
        draw_text(s.font_large, labels[i], icx - 266, y);
        // A field being typed keeps to its line and its column: a value too wide for
        // them shows its end, where typing goes on.
        if (s.text_entry_mode == 2 && s.menu_item == i)
            draw_text_entry(s.font_large, ui_device(s), text_entry_tail(s.text_entry, FORM_VALUE_WIDTH, 16), icx - 218,
                            y, static_cast<int>(s.frames_in_state), FORM_VALUE_WIDTH, 16, UI_OLIVE.r, UI_OLIVE.g,
                            UI_OLIVE.b, UI_OLIVE.a);
        else
            olive_text(s, values[i].c_str(), icx - 218, y);
        if (s.menu_item == i)
            fill_rect(ui_device(s), UI_HIGHLIGHT, cx - 266, static_cast<float>(y), cx + 30, static_cast<float>(y + 16));
    }
    if (!s.connect_message.empty()) draw_lines(s, s.connect_message, icx - 266, icy - 46, true);
    draw_window_frame(s, cx - 282, cy + 64, cx + 64, cy + 128);
    draw_text(s.font_large, LIST_LABEL, icx - 266, icy + 88);
    if (s.menu_item == CONNECT_ITEM_LIST) fill_rect(ui_device(s), UI_HIGHLIGHT, cx - 266, cy + 84, cx + 30, cy + 108);
    const float buttons_x = ui_button_pair_x(cx);
    ui_image(s, SYSTEX_BUTTONS, buttons_x, cy - 96, 256, 128, 0.5f, 0.625f, 1, 0.875f, UI_GREY_FLAGS, UI_GREY);
    if (s.menu_item == CONNECT_ITEM_CONNECT || s.menu_item == CONNECT_ITEM_BACK) {
        const float v = 0.125f * static_cast<float>(s.menu_item);
        const float y = cy + 64 * static_cast<float>(s.menu_item) - 416;
        ui_image(s, SYSTEX_BUTTONS, buttons_x, y, 256, 64, 0.5f, v, 1, v + 0.125f, UI_GREY_FLAGS, UI_OPAQUE, true);
        draw_markers(s, buttons_x, y);
    }
}

void draw_list(Game_Scene& s, float cx, float cy) {
    const int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    draw_window_frame(s, cx - 298, cy - 240, cx + 320, cy + 240);
    const int rows = list_rows(s);
    if (rows == 0) draw_lines(s, list_state_text(s), icx - 282, icy - 224, false);
    for (int i = 0; i < rows; ++i) {
        const _SERVERLISTENTRY& e = s.server_list[static_cast<size_t>(i)];
        const int y = icy - 224 + 24 * i;
        // A name too long for its column is cut, so that the columns after it stay
        // inside the list.
        const std::string name = text_cut_to_width(e.server_name, LIST_NAME_WIDTH, 16);
        const int l = static_cast<int>(name.size());
        draw_text(s.font_large, LIST_NAME, icx - 282, y);
        if (!name.empty()) olive_text(s, name.c_str(), icx - 182, y);
        draw_text(s.font_large, LIST_PASS, icx - 162 + 10 * l, y);
        olive_text(s, e.password != 0 ? LIST_YES : LIST_NO, icx - 102 + 10 * l, y);
        draw_text(s.font_large, LIST_PLAYERS, icx - 62 + 10 * l, y);
        char count[8];
        std::snprintf(count, sizeof count, "%d", e.player_count);
        olive_text(s, count, icx - 2 + 10 * l, y);
    }
    const int m = s.menu_item;
    if (m >= 0 && m < rows) {
        const float fm = static_cast<float>(m);
        fill_rect(ui_device(s), UI_HIGHLIGHT, cx - 282, cy - 224 + 24 * fm, cx + 192, cy - 200 + 24 * fm);
        // The comment wrapped to its window, which grows down for it as far as the
        // list reaches; lines beyond that are left out.
        const std::string& comment = s.server_list[static_cast<size_t>(m)].comment;
        const float top = cy - 208 + 24 * fm;
        const size_t room = static_cast<size_t>(std::max(0.0f, (cy + 232 - (top + 8)) / 16));
        const std::vector<std::string> lines = text_wrap_lines(comment, COMMENT_WIDTH, 16, std::max<size_t>(room, 1));
        const size_t shown = comment.empty() ? 0 : lines.size();
        draw_window_frame(s, cx - 298, top, cx + 128, std::max(cy - 144 + 24 * fm, top + 16 + 16 * float(shown)));
        for (size_t k = 0; k < shown; ++k)
            olive_text(s, lines[k].c_str(), icx - 282, icy - 200 + 24 * m + 16 * static_cast<int>(k));
    }
    const float back_x = list_back_x(cx), back_y = cy + LIST_BACK_TOP;
    ui_image(s, SYSTEX_BUTTONS, back_x, back_y, 256, 64, 0.5f, 0.75f, 1, 0.875f, UI_GREY_FLAGS, UI_GREY);
    if (m == CONNECT_LIST_BACK) {
        ui_image(s, SYSTEX_BUTTONS, back_x, back_y, 256, 64, 0.5f, 0.75f, 1, 0.875f, UI_GREY_FLAGS, UI_OPAQUE, true);
        draw_markers(s, back_x, back_y);
    }
}

void draw_progress(Game_Scene& s, float cx, float cy) {
    draw_window_frame(s, cx - 282, cy - 172, cx + 64, cy - 12);
    char text[256] = {};
    switch (s.join_step) {
    case 6: std::snprintf(text, sizeof text, "%s", ESTABLISHED); break;
    case 4:
    case 5: {
        // The address wrapped to the window's width after "IP ".
        const std::string host(s.server_host, strnlen(s.server_host, sizeof s.server_host));
        std::string wrapped;
        for (const std::string& line : text_wrap_lines("IP " + host, PROGRESS_WIDTH, 16, 4))
            wrapped += line + "\n";
        std::snprintf(text, sizeof text, "%.*s%sport %d", static_cast<int>(std::strlen(CONNECTING) - 3), CONNECTING,
                      wrapped.c_str(), s.server_port);
        break;
    }
    case 16: std::snprintf(text, sizeof text, "%s", s.refusal_text.c_str()); break;
    default: break;
    }
    draw_lines(s, text, static_cast<int>(cx) - 266, static_cast<int>(cy) - 162, false);
}

} // namespace

bool parse_port_text(const char* text, uint16_t& port) {
    if (!text || !*text) return false;
    uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool draw_connect_screen(Game_Scene& s, float cx, float cy) {
    if (s.join_step == JOIN_STEP_IDLE) {
        draw_form(s, cx, cy);
        return true;
    }
    if (s.join_step == JOIN_STEP_SERVER_LIST) {
        draw_list(s, cx, cy);
        return true;
    }
    draw_progress(s, cx, cy);
    return false;
}

void install_connect_screens() { set_scene_screen_draw(SCENE_NET_CONNECT, draw_connect_screen); }

bool Game_Scene::update_net_connect(const _INPUTDATA& in) {
    sound_output().bgm_select_track(0);
    ui_cursor_clamp(*this, in.view_x, in.view_y);
    const Ui_centre c = ui_centre(*this);
    if (join_step == JOIN_STEP_IDLE) form_update(*this, in, c.cx, c.cy);
    else if (join_step == JOIN_STEP_SERVER_LIST) list_update(*this, in, c.cx, c.cy);
    else handshake_update(*this, in);
    return true;
}

bool Game_Scene::update_disconnect(const _INPUTDATA&) {
    if (!net) {
        if (fade_to(SCENE_TITLE)) start_loader();
        return true;
    }
    Lobby_client& lobby = net->lobby;
    bool leave = false;
    if (join_step == JOIN_STEP_FAILED || lobby.join_step == JOIN_STEP_FAILED) {
        // Already closed: nothing will confirm the leaving.
        lobby_cancel(lobby);
        leave = true;
    } else if (lobby_poll(lobby) == LOBBY_POLL_GONE) {
        leave = true;
    } else if (++net->disconnect_frames >= DISCONNECT_TIMEOUT_FRAMES) {
        qv::console_write("the server did not confirm the leaving: disconnected\n");
        lobby_cancel(lobby);
        leave = true;
    }
    if (!leave) return true;
    forget_chat();  // lines that arrived while the leaving was confirmed
    menu_cursor = 1;
    if (fade_to(SCENE_TITLE)) start_loader();
    net.reset();
    return true;
}
