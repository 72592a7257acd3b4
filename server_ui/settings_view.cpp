#include "server_ui/settings_view.h"

#include "platform/os/cp932.h"
#include "server/settings_dialog.h"
#include "server/status_text.h"
#include "server_ui/server_dialog_layout.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui = qv::ui;
using server_layout::DLU;
using server_layout::dlu;
using server_layout::on_page;

namespace {

// One frame's typing into a field: the field, and the letters refused while typing.
struct Typing {
    const Dialog_field* field;
    mutable std::string refused;
};

std::string accept_for_field(std::string_view typed, const void* context) {
    const auto* typing = static_cast<const Typing*>(context);
    const Dialog_field& field = *typing->field;
    std::string refused;
    const std::string kept = dialog_accept_typed(typed, field.limit, field.encoding, &refused);
    // A letter the field cannot store is refused where it was typed, with a word.
    if (!refused.empty()) typing->refused = refused;
    return dialog_field_utf8(kept, field.encoding);
}

// The page drawn this frame: what a note must leave clear (its controls, its labels,
// its group boxes' edges) and the notes its fields have to say, placed once the whole
// page is known.
struct Pending_note {
    ui::Rect field;
    std::string text;
    std::string label;  // the field's label, put before a note that stands away from it
};
struct Page_frame {
    std::vector<ui::Rect> taken;
    std::vector<Pending_note> notes;
};
Page_frame g_page;
std::vector<Placed_note> g_placed;  // the notes of the last page drawn
std::string g_placed_for;           // what they were placed for: the search runs again only when it changes

bool overlap(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool inside(const ui::Rect& a, const ui::Rect& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

void take(const ui::Rect& r) { g_page.taken.push_back(r); }

// A group box: its edges and its title are taken, what lies inside it is not.
void page_group(const ui::Rect& r, const char* title) {
    ui::group_box(r, title);
    const float half = ui::FONT_PIXELS * 0.5f, edge = 2.0f;
    take({r.x, r.y, r.w, ui::FONT_PIXELS});  // the top edge with the title on it
    take({r.x, r.y + half, edge, r.h - half});
    take({r.x + r.w - edge, r.y + half, edge, r.h - half});
    take({r.x, r.y + r.h - edge, r.w, edge});
}

// An edit field with what it says: a letter refused while typing (also when the rest
// of what was typed with it was taken), until the field is edited again; else what its
// page says of the value it holds (a number out of range, a password too long). The
// note is placed with the page's other notes, clear of every control.
template <typename Page = Server_page>
void edit_field(const char* id, const ui::Rect& r, Dialog_field& field, const Page* page = nullptr,
                const char* label = "") {
    std::string text = field.utf8();
    const Typing typing{&field, {}};
    if (ui::edit(id, r, text, field.limit, ui::Text_filter{&accept_for_field, &typing})) field.set_from_utf8(text);
    if (!typing.refused.empty()) field.refusal = typing.refused;
    take(r);
    const std::string note = !field.refusal.empty() ? field.refusal : page ? page->note(field) : std::string();
    if (!note.empty()) g_page.notes.push_back({r, note, label});
}

void page_label(float x, float y, const char* text, float wrap = 0.0f) {
    const float at_x = server_layout::PAGE.x + x * DLU, at_y = server_layout::PAGE.y + y * DLU;
    ui::label(at_x, at_y, text, wrap);
    take(ui::label_box(at_x, at_y, text, wrap));
}

void page_check(const char* id, const ui::Rect& r, const char* text, bool& value) {
    const ui::Rect at = on_page(r);
    ui::check_box(id, at.x, at.y, text, value);
    take({at.x, at.y, std::max(at.w, ui::FONT_PIXELS + 8.0f + ui::text_width(text)), std::max(at.h, ui::FONT_PIXELS + 4.0f)});
}

bool page_radio(const char* id, const ui::Rect& r, const char* text, bool selected) {
    const ui::Rect at = on_page(r);
    take({at.x, at.y, std::max(at.w, ui::FONT_PIXELS + 8.0f + ui::text_width(text)), std::max(at.h, ui::FONT_PIXELS + 4.0f)});
    return ui::radio_button(id, at.x, at.y, text, selected);
}

// Where a note stands: beside its field (right of it, under it or over it) when that
// spot is clear; else at the clear spot of the page nearest to the field, led by the
// field's label so that it still says whose it is. Clear: inside the page, over no
// control, label or group edge, and over no note placed before it.
// What the notes' places depend on, as one text.
std::string page_signature(const Page_frame& p) {
    std::string s;
    const auto add = [&](const ui::Rect& r) {
        for (const float v : {r.x, r.y, r.w, r.h}) s += std::to_string(static_cast<int>(v * 4.0f)) + ",";
    };
    for (const ui::Rect& r : p.taken) add(r);
    for (const Pending_note& n : p.notes) {
        add(n.field);
        s += n.text + '\n' + n.label + '\n';
    }
    return s;
}

void place_notes() {
    std::string signature = page_signature(g_page);
    if (signature == g_placed_for) {
        for (const Placed_note& n : g_placed) ui::note(n.box.x, n.box.y, n.text, n.wrap);
        g_page = {};
        return;
    }
    g_placed_for = std::move(signature);
    const ui::Rect page{server_layout::PAGE.x + 4.0f, server_layout::PAGE.y + ui::FONT_PIXELS,
                        server_layout::PAGE.w - 8.0f, server_layout::PAGE.h - ui::FONT_PIXELS - 4.0f};
    std::vector<ui::Rect> taken = g_page.taken;
    g_placed.clear();
    const auto clear = [&](const ui::Rect& b) {
        if (!inside(b, page)) return false;
        for (const ui::Rect& t : taken)
            if (overlap(b, t)) return false;
        return true;
    };
    for (const Pending_note& n : g_page.notes) {
        const ui::Rect& f = n.field;
        bool placed = false;
        ui::Rect at{};
        float wrap = 0.0f;
        std::string text = n.text;
        // Beside the field, wrapped to the room up to the page's right edge.
        const float gap = 3.0f;
        const struct {
            float x, y;
            bool above;
        } beside[3] = {{f.x + f.w + gap, f.y, false}, {f.x, f.y + f.h + 1.0f, false}, {f.x, f.y - 1.0f, true}};
        for (const auto& b : beside) {
            const float w = page.x + page.w - b.x - 6.0f;
            if (w < ui::FONT_PIXELS * 4) continue;
            ui::Rect box = ui::note_box(b.x, b.y, text, w);
            if (b.above) box.y -= box.h;
            if (clear(box)) {
                at = box;
                wrap = w;
                placed = true;
                break;
            }
        }
        if (!placed) {
            if (!n.label.empty()) text = n.label + "：" + n.text;
            // The nearest clear spot, for a few wrap widths, searched on a grid of 6 x 3 pixels.
            float best = 0.0f;
            for (const float w : {page.w - 6.0f, page.w * 0.6f, page.w * 0.4f}) {
                const ui::Rect size = ui::note_box(0, 0, text, w);
                for (float y = page.y; y + size.h <= page.y + page.h; y += 3.0f)
                    for (float x = page.x; x + size.w <= page.x + page.w; x += 6.0f) {
                        const ui::Rect box{x, y, size.w, size.h};
                        const float dx = x - (f.x + f.w), dy = (y + size.h * 0.5f) - (f.y + f.h * 0.5f);
                        const float d = dx * dx + dy * dy;
                        if ((placed && d >= best) || !clear(box)) continue;
                        best = d;
                        at = box;
                        wrap = w;
                        placed = true;
                    }
            }
        }
        if (!placed) {
            // No clear spot on the page: under the field, as before.
            at = ui::note_box(f.x, f.y + f.h, text, page.x + page.w - f.x - 6.0f);
            wrap = page.x + page.w - f.x - 6.0f;
        }
        ui::note(at.x, at.y, text, wrap);
        taken.push_back(at);
        g_placed.push_back({at, text, wrap});
    }
    g_page = {};
}

void draw_server_page(Server_page& p) {
    page_label(7, 8, "ポート");
    edit_field("port", on_page(server_layout::PORT), p.port, &p, "ポート");
    page_label(7, 24, "ServerPassword");
    edit_field("password", on_page(server_layout::PASSWORD), p.password, &p, "ServerPassword");
    page_label(7, 37, "※パスワードを設定しない場合は，空欄にしてください");
    page_label(7, 52, "最大接続人数（MAX8人）");
    edit_field("max_player", on_page(server_layout::MAX_PLAYER), p.max_player, &p, "最大接続人数");
    page_label(7, 68, "ディレイ");
    edit_field("delay", on_page(server_layout::DELAY), p.delay, &p, "ディレイ");
    page_label(7, 84, "通信レート");
    const char* rates[3] = {"60フレーム", "30フレーム", "可変"};
    for (int i = 0; i < 3; ++i) {
        const std::string id = "rate" + std::to_string(i);
        if (page_radio(id.c_str(), server_layout::RATES[i], rates[i], p.rate == i)) p.rate = i;
    }
    page_label(180, 96, " 最大スキップ");
    edit_field("max_skip", on_page(server_layout::MAX_SKIP), p.max_skip, &p, "最大スキップ");
    page_label(7, 112, "サーバ名");
    edit_field("name", on_page(server_layout::NAME), p.name, &p, "サーバ名");
    page_label(7, 128, "サーバ説明");
    edit_field("comment", on_page(server_layout::COMMENT), p.comment, &p, "サーバ説明");
    page_check("regist", server_layout::REGIST, "サーバ情報を公開する", p.regist);
    page_label(7, 156,
               "※「サーバ情報を公開する」にチェックを入れると，サーバ起動後に集計サーバにサーバ情報が公開されます。"
               "サーバ名，サーバ説明はそこで表示されます",
               272 * DLU);
    page_check("log", server_layout::LOG, "対戦ログを保管する", p.log);
    page_check("chat", server_layout::CHAT, "チャットをオフにする", p.chat_off);
}

void draw_rule_page(Rule_page& p) {
    page_label(7, 8, "ゲームルール");
    const std::vector<std::string> types(std::begin(GAME_TYPE_NAMES), std::end(GAME_TYPE_NAMES));
    ui::drop_list("game_type", on_page(server_layout::GAME_TYPE), p.game_type, types);
    take(on_page(server_layout::GAME_TYPE));
    const char* labels[6] = {"制限時間", "勝利ポイント", "チーム（参戦）人数", "アーマー値(%)", "ブースト値(%)", "残弾数(%)"};
    const char* ids[6] = {"time", "win", "players", "hp", "dash", "shot"};
    Dialog_field* fields[6] = {&p.time, &p.win, &p.players, &p.hp, &p.dash, &p.shot};
    for (int i = 0; i < 6; ++i) {
        const ui::Rect r = on_page(server_layout::RULE_NUMBERS[i]);
        ui::label(server_layout::PAGE.x + 7 * DLU, r.y + 2.0f, labels[i]);
        take(ui::label_box(server_layout::PAGE.x + 7 * DLU, r.y + 2.0f, labels[i]));
        edit_field(ids[i], r, *fields[i], &p, labels[i]);
    }
    page_group(on_page(server_layout::MACHINE_GROUP), "選択可能機体");
    for (int m = 0; m < DIALOG_MACHINES; ++m) {
        const std::string id = "machine" + std::to_string(m);
        page_check(id.c_str(), server_layout::machine_check(m), p.machine_names[m].c_str(), p.machines[m]);
    }
    page_group(on_page(server_layout::TEAM_GROUP), "チーム戦設定");
    page_check("random_team", server_layout::TEAM_CHECKS[0], "チーム選択ランダム", p.random_team);
    page_check("balance_team", server_layout::TEAM_CHECKS[1], "チーム人数を均等にする", p.balance_team);
    page_check("secret", server_layout::TEAM_CHECKS[2], "キャラクターセレクトシークレット", p.secret_select);
    page_check("cpu_fill", server_layout::TEAM_CHECKS[3], "人数不足の場合はCPUを参戦させる", p.cpu_fill);
    page_label(7, 182, "CPUのLV(1～10)");
    edit_field("cpu_level", on_page(server_layout::CPU_LEVEL), p.cpu_level, &p, "CPUのLV");
    page_check("friendly_fire", server_layout::FRIENDLY_FIRE, "フレンドリーファイア オン", p.friendly_fire);
    page_check("self_destruct", server_layout::SELF_DESTRUCT, "自爆(味方にやられた)はポイントマイナス（ポイント制）",
               p.self_destruct_costs);
}

void draw_item_map_page(Server_settings_dialog& d) {
    Item_map_page& p = d.items;
    page_group(on_page(dlu(7, 2, 272, 54)), "アイテム設定");
    page_check("drop_on_kill", server_layout::DROP_ON_KILL, "敵を倒すと回復アイテムを落とす", p.drop_on_kill);
    page_check("timed_items", server_layout::TIMED_ITEMS, "一定間隔でアイテムを出現させる", p.timed_items);
    page_label(14, 40, "出現間隔（秒）");
    edit_field("interval", on_page(server_layout::INTERVAL), p.interval, &p, "出現間隔");
    page_group(on_page(dlu(7, 58, 272, 40)), "BGM設定");
    const char* music[4] = {"BGM無し", "順番に演奏", "ランダム演奏", "登場キャラにあわせて演奏"};
    for (int i = 0; i < 4; ++i) {
        const std::string id = "music" + std::to_string(i);
        if (page_radio(id.c_str(), server_layout::MUSIC[i], music[i], p.music == i)) p.music = i;
    }
    page_group(on_page(dlu(7, 100, 272, 124)), "マップ");
    page_check("map_random", server_layout::MAP_RANDOM, "マップをランダム選択する", p.map_random);
    page_label(14, 125, "巡回マップ一覧");
    ui::list_box("rotation", on_page(server_layout::ROTATION), p.rotation_selected, d.rotation());
    ui::list_box("available", on_page(server_layout::AVAILABLE), p.folder_selected, p.folders);
    for (const ui::Rect& r : {server_layout::ROTATION, server_layout::AVAILABLE, server_layout::ADD_MAP,
                              server_layout::DELETE_MAP, server_layout::ALL_MAPS, server_layout::NO_MAPS})
        take(on_page(r));
    if (ui::button("add_map", on_page(server_layout::ADD_MAP), "<<")) d.add_map();
    if (ui::button("delete_map", on_page(server_layout::DELETE_MAP), "Delete")) d.delete_map();
    if (ui::button("all_maps", on_page(server_layout::ALL_MAPS), "全て選択")) d.select_all_maps();
    if (ui::button("no_maps", on_page(server_layout::NO_MAPS), "全て削除")) d.delete_all_maps();
}

void draw_frame(Server_settings_dialog& d, bool disabled) {
    ui::begin_window("server_settings", SETTINGS_TITLE, server_layout::FRAME_W, server_layout::FRAME_H, disabled);
    // The page first, so that a list it opens lies over the tabs.
    ui::group_box(server_layout::PAGE, "");
    const int shown = d.current_page();
    switch (shown) {
    case Server_settings_dialog::PAGE_SERVER: draw_server_page(d.server); break;
    case Server_settings_dialog::PAGE_RULE: draw_rule_page(d.rule); break;
    case Server_settings_dialog::PAGE_ITEM_MAP: draw_item_map_page(d); break;
    default: break;
    }
    place_notes();
    for (int i = 0; i < Server_settings_dialog::PAGE_COUNT; ++i) {
        const std::string id = "tab" + std::to_string(i);
        if (ui::tab(id.c_str(), server_layout::TABS[i], SETTINGS_TABS[i], i == shown)) d.select_tab(i);
    }
    ui::label(server_layout::VERSION_X, server_layout::VERSION_Y, SETTINGS_VERSION_TEXT);
    if (ui::button("open", server_layout::OPEN, SETTINGS_OPEN)) d.choose_open_file();
    if (ui::button("save_as", server_layout::SAVE_AS, SETTINGS_SAVE_AS)) d.choose_save_file();
    if (ui::button("start", server_layout::START, SETTINGS_START)) d.start();
    if (ui::button("exit", server_layout::EXIT, SETTINGS_EXIT)) d.exit();
    ui::end_window();
}

void draw_chooser(Server_settings_dialog& d, bool disabled) {
    File_chooser& c = *d.chooser;
    ui::begin_window("chooser", c.title(), server_layout::CHOOSER_W, server_layout::CHOOSER_H, disabled);
    ui::label(7 * DLU, 6 * DLU, CFG_FILTER);
    edit_field("file_name", server_layout::CHOOSER_NAME, c.name);
    for (const Pending_note& n : g_page.notes) ui::note(n.field.x, n.field.y + n.field.h, n.text);
    g_page = {};
    if (ui::button("ok", server_layout::CHOOSER_OK, "OK")) d.file_chooser_ok();
    else if (ui::button("cancel", server_layout::CHOOSER_CANCEL, "キャンセル")) d.file_chooser_cancel();
    ui::end_window();
}

void draw_message(Server_settings_dialog& d, const Server_message& m) {
    const float w = std::max(ui::text_width(m.text) + 40.0f, 200.0f);
    const float lines = static_cast<float>(std::count(m.text.begin(), m.text.end(), '\n') + 1);
    const float h = lines * ui::FONT_PIXELS + 70.0f;
    ui::begin_window("message", m.caption.c_str(), w, h, false);
    ui::label(20.0f, 16.0f, m.text);
    const bool question = m.question;
    const ui::Rect ok = question ? ui::Rect{w * 0.5f - 90.0f, h - 34.0f, 84.0f, 22.0f}
                                 : ui::Rect{w * 0.5f - 42.0f, h - 34.0f, 84.0f, 22.0f};
    if (ui::button("ok", ok, "OK")) d.answer_message(true);
    else if (question && ui::button("cancel", {w * 0.5f + 6.0f, h - 34.0f, 84.0f, 22.0f}, "キャンセル"))
        d.answer_message(false);
    ui::end_window();
}

} // namespace

void draw_server_settings(Server_settings_dialog& d) {
    const Server_message* message = d.message();
    draw_frame(d, d.chooser.has_value() || message);
    if (d.chooser) draw_chooser(d, message != nullptr);
    if (message) draw_message(d, *message);
}

const std::vector<Placed_note>& settings_notes_drawn() { return g_placed; }

bool draw_server_status(std::string_view text_utf8) {
    ui::begin_window("status", STATUS_CAPTION, server_layout::STATUS_W, server_layout::STATUS_H, false);
    ui::label(7 * DLU, 7 * DLU, text_utf8, 286 * DLU);
    const bool quit = ui::button("quit", server_layout::STATUS_QUIT, STATUS_QUIT);
    ui::end_window();
    return quit;
}
