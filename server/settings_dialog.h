#pragma once
// The server's settings dialog as a model: three tab pages over the configuration
// (server and network; game rules; items, music and the map rotation), the start and
// exit buttons, loading the configuration from a file and saving it to one, and the
// message boxes those raise. A view (drawn only where a display exists) shows the
// fields below and calls the operations; it keeps no state of its own.
//
// A page is filled from the configuration when it is shown and written back in one go
// (committed) when another tab is chosen and on "起動". "終了" ends the dialog without
// committing. The map buttons change the configuration's map list at once.
//
// Fields hold CP932, as the configuration does (the file-name field UTF-8, as file
// names are here); the view shows and takes UTF-8. A page whose field holds what the
// server cannot take (a number out of its range, a password longer than a client's
// hello carries) says so under the field and is not committed: the tab stays and
// "起動" waits until the field is mended, the typed text kept.
#include "game/records/game_type.h"
#include "server/server_cfg.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Server_cfg;
struct Server_State;

// The frame's and pages' texts (UTF-8, as shown).
inline constexpr const char* SETTINGS_TITLE = "Quorvane 対戦サーバ設定";
inline constexpr const char* SETTINGS_START = "起動";
inline constexpr const char* SETTINGS_EXIT = "終了";
inline constexpr const char* SETTINGS_SAVE_AS = "名前をつけて保存";
inline constexpr const char* SETTINGS_OPEN = "開く";
inline constexpr const char* SETTINGS_VERSION_TEXT = "QUORVANE Skarvel Trial Ver 1.23\nVarnhost match server\n";
inline constexpr const char* SETTINGS_TABS[3] = {"サーバ設定", "ゲームルール", "アイテム・BGM・マップ"};
inline constexpr const char* GAME_TYPE_NAMES[GAME_TYPE_RULE_LAST + 1] = {"チームデスマッチ", "デスマッチ", "チームデスマッチ 生残り",
                                                   "デスマッチ 生残り"};
inline constexpr const char* OPEN_TITLE = "サーバデータ読込";
inline constexpr const char* SAVE_TITLE = "サーバデータ保存";
inline constexpr const char* CFG_FILTER = "サーバデータ (*.cfg)";

// The machines a rule may enable from the dialog (enable bytes 0 to 8).
inline constexpr int DIALOG_MACHINES = 9;
// The most map folders the map page lists.
inline constexpr size_t DIALOG_MAP_FOLDERS = 40;

// The encoding a text field keeps its bytes in: CP932, as the configuration holds texts;
// UTF-8, as file names are; or, for bytes that are neither (a Latin-1 name from a file),
// Latin-1.
enum class Field_encoding : uint8_t { cp932, latin1, utf8 };

// One edit field: its text in the encoding it came in, and the most bytes it holds.
struct Dialog_field {
    std::string text;
    size_t limit = 9;
    Field_encoding encoding = Field_encoding::cp932;
    Field_encoding preferred = Field_encoding::cp932;   // CP932, or UTF-8 for file names
    // Set when typed letters were refused (the field's encoding cannot hold them): what
    // the view shows beside the field. Cleared by the next edit that keeps everything.
    mutable std::string refusal;

    Dialog_field() = default;
    explicit Dialog_field(size_t limit_bytes, Field_encoding kept_in = Field_encoding::cp932)
        : limit(limit_bytes), encoding(kept_in), preferred(kept_in) {}

    // Set from stored bytes: kept whole when they fit, else cut at the limit on a character
    // boundary. Bytes valid in the preferred encoding are kept in it, any others as Latin-1.
    void set(std::string_view bytes);
    void set_number(int64_t value);
    // Set from the edited UTF-8 text. A text the field's encoding cannot hold whole is
    // refused (the field keeps its text, `refusal` says which letters); the text it came
    // in as gives back its very bytes.
    void set_from_utf8(std::string_view utf8);
    // The field's text as UTF-8.
    std::string utf8() const;

private:
    std::string shown_bytes_, shown_utf8_;   // the bytes last set and their UTF-8
};

// What a field of `limit` bytes in the given encoding keeps of typed UTF-8, in that
// encoding: control characters and (but in a file name) '"' are dropped, the rest cut at
// the limit. Letters the encoding lacks are dropped and named in *refused ("「ä」…"),
// when given.
std::string dialog_accept_typed(std::string_view utf8, size_t limit,
                                Field_encoding encoding = Field_encoding::cp932, std::string* refused = nullptr);
// The bytes of a field's encoding as UTF-8.
std::string dialog_field_utf8(std::string_view bytes, Field_encoding encoding);

// The number a numeric field holds, read as "%d" reads it (blanks, a sign, digits).
// Empty when no number starts the text or it does not fit in 32 bits.
std::optional<int32_t> dialog_number(std::string_view text);

// What stands under a numeric field for its text (UTF-8), empty when it can be committed:
// blanks (the setting stays as it was, as with any text that holds no number) or a whole
// number within the limits of the settings key. Anything else, a number with more after
// it or one out of range, is named with the range.
std::string dialog_number_fault(std::string_view text, const char* key);

struct Server_page {
    // The password field shows and keeps the whole value of the file, whatever its
    // length; one longer than a client's hello carries is refused under the field.
    Dialog_field port{9}, password{SERVER_PASSWORD_FIELD - 1}, max_player{9}, delay{9}, max_skip{9}, name{255}, comment{511};
    enum Rate { RATE_60 = 0, RATE_30 = 1, RATE_VARIABLE = 2 };
    int rate = RATE_60;
    bool regist = false, log = false, chat_off = false;

    void fill(const Server_cfg& cfg);
    void commit(Server_cfg& cfg) const;
    // What stands under a field of this page (UTF-8), empty for none; committable() is
    // false while a field says what it cannot take.
    std::string note(const Dialog_field& field) const;
    bool committable() const;
};

struct Rule_page {
    int game_type = -1;   // the list's selection; -1 none
    Dialog_field time, win, players, hp, dash, shot, cpu_level;
    bool machines[DIALOG_MACHINES] = {};
    // Each check box's label: the display name (UTF-8) of the machine its enable byte
    // chooses (the rule's machine-choice order).
    std::string machine_names[DIALOG_MACHINES];
    bool friendly_fire = false, random_team = false, balance_team = false, secret_select = false,
         cpu_fill = false, self_destruct_costs = false;

    void fill(const Server_cfg& cfg);
    void commit(Server_cfg& cfg) const;
    std::string note(const Dialog_field& field) const;
    bool committable() const;
};

struct Item_map_page {
    bool drop_on_kill = false, timed_items = false;
    Dialog_field interval;
    enum Music { BGM_NONE = 0, BGM_IN_ORDER = 1, BGM_RANDOM = 2, BGM_BY_MACHINE = 3 };
    int music = BGM_NONE;
    bool map_random = false;
    std::vector<std::string> folders;   // the maps available ("map00", ...), at most 40
    int folder_selected = -1;           // in `folders`
    int rotation_selected = -1;         // in the rotation list

    void fill(const Server_cfg& cfg, const std::vector<std::string>& map_folders);
    void commit(Server_cfg& cfg) const;
    std::string note(const Dialog_field& field) const;
    bool committable() const;
};

// A message box: its caption, text (UTF-8), and whether it asks (OK and Cancel).
struct Server_message {
    std::string caption;
    std::string text;
    bool question = false;
    std::function<void()> on_ok;   // run when a question is answered OK
};

// The file-name dialog of "開く" and "名前をつけて保存". The name is kept as typed, in
// UTF-8, the encoding of file names here.
struct File_chooser {
    bool save = false;
    Dialog_field name{259, Field_encoding::utf8};
    const char* title() const { return save ? SAVE_TITLE : OPEN_TITLE; }
};

class Server_settings_dialog {
public:
    enum Result : int { OPEN = 0, START = 1, EXIT = 2 };
    enum Page : int { PAGE_SERVER = 0, PAGE_RULE = 1, PAGE_ITEM_MAP = 2, PAGE_COUNT = 3 };

    // map_folders: the names found in the map folder (list_map_folders), sorted.
    Server_settings_dialog(Server_cfg& cfg, Server_State& state, std::vector<std::string> map_folders);

    // Opening: the current page filled from the configuration.
    void open();
    Result result() const { return result_; }
    int current_page() const { return page_; }

    // A tab chosen: the page shown is committed and the chosen one filled; while the
    // page shown holds a value it cannot take, the tab stays (the note says why).
    void select_tab(int page);
    // "起動": the page shown is committed, the dialog ends with START; while the page
    // holds a value it cannot take, the dialog stays open.
    void start();
    // "終了": the dialog ends with EXIT; nothing is committed or written.
    void exit();

    // "開く" and "名前をつけて保存" open the file chooser on the file-name buffer;
    // its OK asks the question, whose OK loads or saves.
    void choose_open_file();
    void choose_save_file();
    void file_chooser_ok();
    void file_chooser_cancel();

    // Map page buttons.
    void add_map();          // "<<": the selected folder's map file appended
    void delete_map();       // "Delete": the selected rotation entry removed
    void select_all_maps();  // "全て選択"
    void delete_all_maps();  // "全て削除"
    // The rotation list as shown: each map file name cut at its first '.'.
    std::vector<std::string> rotation() const;

    const Server_message* message() const { return messages_.empty() ? nullptr : &messages_.front(); }
    void answer_message(bool ok);

    // Esc: a question is cancelled, the chooser closed, else the dialog exits.
    // Closing the window or a quit signal ends the dialog as "終了".
    void escape();
    void close();

    Server_page server;
    Rule_page rule;
    Item_map_page items;
    std::optional<File_chooser> chooser;
    std::string file_name = "server.cfg";   // the file-name buffer (the name's bytes)

private:
    bool page_committable() const;
    void commit_page();
    void fill_page();
    void load_from(const std::string& path);
    void save_to(const std::string& path);
    void inform(const char* caption, std::string text);

    Server_cfg& cfg_;
    Server_State& state_;
    std::vector<std::string> map_folders_;
    Result result_ = OPEN;
    int page_ = PAGE_SERVER;
    std::deque<Server_message> messages_;
};
