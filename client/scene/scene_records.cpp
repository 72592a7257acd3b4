/*
 * Tests pointer hits, builds the battle log of kills and finds saved replays. kill_log_add walks
 * the match's players, turns those in their first wreck frame into zeroed lines and fills them by
 * looking attacker ids up in the same match. It also writes to the match, through the assist
 * count, so a second call in one frame would log and count the same kills twice. The folder
 * functions give paths that list_replay_files can scan, and replay_name_before supplies its sort
 * order, on which dropping the oldest names depends.
 */
#include "client/scene/scene_records.h"

#include "platform/os/cp932.h"
#include "platform/os/paths.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

// Two boxes that share an edge never both take a point: with boxes from 0 to 64 and from 64 to
// 128, y = 64 hits neither.
bool point_in_rect(float px, float py, float left, float top, float right, float bottom) {
    return left < px && px < right && top < py && py < bottom;
}

namespace {

// A machine's 32-byte name into a 17-byte line field.
void copy_name(char (&field)[17], uint8_t& team_field, const _PLAYERDATA& p) {
    // strnlen stops at the end of the array, so a name that fills all 32 bytes without a
    // terminator is not read past.
    qv::cp932_copy_field(field, sizeof field, std::string_view(p.name, strnlen(p.name, sizeof p.name)));
    team_field = p.match.team;
}

// Destroyed this frame: the first frame of the wreck, as the step's death pass sees it.
bool defeated_this_frame(const _PLAYERDATA& p) { return p.match.life_state == 1 && p.age == 1; }

} // namespace

void kill_log_add(std::list<_KILLLINE>& log, _MATCH& match) {
    for (int32_t i = 0; i < match.player_count; ++i) {
        const _PLAYERDATA* victim = match.player(i);
        if (!victim || !defeated_this_frame(*victim)) continue;
        _KILLLINE line;
        // Zeroing the whole line keeps the killer and assist names empty wherever the branches
        // below write nothing.
        std::memset(&line, 0, sizeof line);
        line.life = KILL_LINE_LIFE;
        line.killer_team = KILL_NO_TEAM;
        line.assist_team = KILL_NO_TEAM;
        copy_name(line.victim, line.victim_team, *victim);
        if (victim->match.last_attacker == victim->id) {
            line.kind = KILL_SELF_DESTRUCT;
        } else {
            // A killer no player answers to (one who has left) leaves its fields empty.
            line.kind = KILL_DEFEATED;
            if (const _PLAYERDATA* killer = match.player_by_id(victim->match.last_attacker)) {
                if (killer->match.last_attacker == victim->id) line.kind = KILL_REVENGE;
                copy_name(line.killer, line.killer_team, *killer);
            }
            if (_PLAYERDATA* assist = match.player_by_id(victim->match.prev_attacker)) {
                copy_name(line.assist, line.assist_team, *assist);
                // The count stays at 255 instead of wrapping to 0.
                if (assist->match.assist_count < UINT8_MAX) ++assist->match.assist_count;
            }
        }
        log.push_front(line);
    }
}

std::string default_replay_folder() {
    const std::string base = qv::program_folder();
    return base.empty() ? std::string("log") : base + "/log";
}

std::string replay_folder_under(const std::string& base) {
    if (base.empty()) return "log";
    return base.back() == '/' ? base + "log" : base + "/log";
}

bool list_replay_files(std::vector<std::string>& out, const std::string& folder, size_t most) {
    namespace fs = std::filesystem;
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // A failed step ends the walk, but the names read so far are kept.
        if (ec) break;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= 4) continue;
        const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
        // Setting bit 0x20 folds ASCII upper case to lower: 'D' (0x44) becomes 'd' (0x64).
        const bool dgl = suffix[0] == '.' && (suffix[1] | 0x20) == 'd' && (suffix[2] | 0x20) == 'g' &&
                         (suffix[3] | 0x20) == 'l';
        if (dgl) out.push_back(name);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return replay_name_before(a, b); });
    // Too many to list: the oldest are the ones left out.
    if (out.size() > most) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(most));
    return !out.empty();
}

bool replay_name_before(std::string_view a, std::string_view b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // The values without their leading zeros: the longer is the larger.
            size_t iv = i, jv = j;
            while (iv + 1 < ie && a[iv] == '0') ++iv;
            while (jv + 1 < je && b[jv] == '0') ++jv;
            // The runs are compared as text and never converted, so a long one cannot overflow.
            // "_100" against "_99" gives lengths 3 and 2, so "_99" comes first. At least one digit
            // stays, so "000" counts as "0".
            const std::string_view x = a.substr(iv, ie - iv), y = b.substr(jv, je - jv);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name has run out here, and the one with less left comes first: "a" precedes
    // "a_2".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Equal but for leading zeros: byte order decides, so that no two names tie.
    return a < b;
}
