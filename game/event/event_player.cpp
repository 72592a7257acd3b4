// The story event player's logic: running the script's commands and stepping the
// waits once per simulation frame.
#include "game/event/event_player.h"

#include "game/match/match.h"
#include "game/player/player_motion.h"
#include "platform/os/console.h"
#include "platform/os/cp932_chars.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// "オペレーター", "？？？" and "警告音" in CP932.
constexpr const char* SPEAKER_OPERATOR = "\x83\x49\x83\x79\x83\x8c\x81\x5b\x83\x5e\x81\x5b";
constexpr const char* SPEAKER_UNKNOWN = "\x81\x48\x81\x48\x81\x48";
constexpr const char* SPEAKER_ALARM = "\x8c\x78\x8d\x90\x89\xb9";
constexpr int32_t PORTRAIT_OPERATOR = 9;
constexpr int32_t PORTRAIT_NONE = 10;

struct Motion_name {
    const char* name;
    int32_t code;
};
// The codes pack a group in bits 8 to 11 and an index in the low byte, which place_actor() takes
// apart again: 0x90A is group 9, index 10. M_STOP and M_DASH share code 12.
constexpr Motion_name MOTION_NAMES[] = {
    {"M_FORWARD", 1},          {"M_RIGHT", 2},           {"M_LEFT", 3},           {"M_BACK", 4},
    {"M_JUMP", 5},             {"M_DOWN", 6},            {"M_FLOAT", 7},          {"M_FLOAT_FORWARD", 8},
    {"M_FLOAT_RIGHT", 9},      {"M_FLOAT_LEFT", 10},     {"M_FLOAT_BACK", 11},    {"M_STOP", 12},
    {"M_DASH", 12},            {"M_DASH_FORWARD", 13},   {"M_DASH_RIGHT", 14},    {"M_DASH_LEFT", 15},
    {"M_DASH_BACK", 16},       {"M_ATTACK1", 0x100},     {"M_ATTACK2", 0x200},    {"M_ATTACK3", 0x300},
    {"M_ATTACK4", 0x400},      {"M_ATTACK5", 0x500},     {"M_ATTACK6", 0x600},    {"M_ATTACK7", 0x700},
    {"M_ATTACK8", 0x800},      {"M_DAMAGE_BACK", 0x900}, {"M_DAMAGE_LEFT", 0x901}, {"M_DAMAGE_RIGHT", 0x902},
    {"M_DAMAGE_FRONT", 0x903}, {"M_DEAD_FRONT", 0x904},  {"M_DROP", 0x905},       {"M_FACE_UP", 0x906},
    {"M_FACE_DOWN", 0x907},    {"M_STANDUP_FRONT", 0x908}, {"M_STANDUP_BACK", 0x909}, {"M_WIN1", 0x90A},
    {"M_LOSE", 0x90B},         {"M_WIN2", 0x90C},        {"M_WIN3", 0x90D},       {"M_PROVOCATIOM1", 0x90E},
    {"M_PROVOCATIOM2", 0x90F}, {"M_PROVOCATIOM3", 0x910},
};

// Tells run() where to stop. The commands listed here take effect and let the next record run in
// the same frame; a command that is not listed, an unknown one included, holds the script until
// step() moves it on.
bool waits(uint16_t command) {
    switch (command) {
    case EVCMD_SLOT_SET_SKIP3:
    case EVCMD_SLOT_SET:
    case EVCMD_NOP:
    case EVCMD_NOP2:
    case EVCMD_SET_BGM:
    case EVCMD_CAMERA:
    case EVCMD_ACTOR:
    case EVCMD_CLOSE2:
    case EVCMD_CLOSE1:
    case EVCMD_ACTOR_REMOVE:
    case EVCMD_OPEN1:
    case EVCMD_OPEN2:
        return false;
    default:
        return true;
    }
}

// The text may fill its whole field without a closing zero, so the search is bounded by the field
// size.
size_t text_length(const _EVENTCMD& cmd) { return strnlen(cmd.text, sizeof cmd.text); }

// The player of index i, or null (with one line) when the match has no such player.
_PLAYERDATA* event_player_at(_MATCH& match, int64_t i, const char* what) {
    // The smaller of the two counts bounds the index, so neither a stale count nor a short table
    // leads past the end. The 64-bit type lets negative and large script values be compared
    // unchanged.
    const int64_t count = std::min<int64_t>(match.player_count, static_cast<int64_t>(match.player_table.size()));
    if (i >= 0 && i < count) return match.player_table[static_cast<size_t>(i)];
    qv::console_printf("Event: %s %lld is not one of the match's %lld players; the command is skipped.\n", what,
                       static_cast<long long>(i), static_cast<long long>(count));
    return nullptr;
}

} // namespace

void _EVENTSLOT::set(const _EVENTCMD& cmd) {
    kind = static_cast<uint8_t>(cmd.who & 0xFF);
    picture = static_cast<uint8_t>(cmd.arg & 0xFF);
    duration = cmd.duration;
    std::memcpy(uv, cmd.uv, sizeof uv);
    std::memcpy(rect, cmd.rect, sizeof rect);
    colour = cmd.colour;
    elapsed = 0;
}

Event_Player::Event_Player(std::vector<_EVENTCMD> commands, uint8_t music, uint8_t watched)
    : music_track(music), watched_player(watched), script(std::move(commands)) {
    std::memset(&current, 0, sizeof current);
}

// When the script is exhausted, current keeps the last record performed and next_index stays at
// the end, so another call reports the end again. If the last record waits, the end is reported
// only by the run() after that wait.
int Event_Player::run(_MATCH& match) {
    frames = 0;
    for (;;) {
        if (next_index >= script.size()) return EVENT_RUN_FINISHED;
        current = script[next_index];
        perform(current, match);
        ++next_index;
        if (waits(current.command)) return EVENT_RUN_WAITING;
    }
}

int Event_Player::step(bool ok, _MATCH& match) {
    frames += 1;
    int result = 0;
    switch (current.command) {
    case EVCMD_WAIT_KEY:
        if (ok) result = run(match);
        break;
    case EVCMD_TALK:
    case EVCMD_TALK2: {
        // The duration is the number of frames per two bytes of text. With duration 3 and 20
        // bytes, full is 30: an OK at frame 12 sets the count to 30, and from the next step, at
        // 31, an OK moves the script on.
        const uint32_t full = uint32_t{current.duration} * static_cast<uint32_t>(text_length(current) / 2);
        if (frames > full) {
            if (ok) result = run(match);
        } else if (ok) {
            frames = full;   // the whole text at once; the next OK goes on
        }
        break;
    }
    default:
        // A duration of 30 therefore runs on at the 31st step, and a duration of 0 at the first.
        if (frames > current.duration) result = run(match);
        break;
    }
    return result == EVENT_RUN_FINISHED ? 1 : 0;
}

void Event_Player::typed_text(char* out) const {
    const size_t length = text_length(current);
    size_t shown = 0;
    // Duration 0 needs a branch of its own because the other one divides by it.
    if (current.duration == 0) {
        shown = 256;
    } else {
        // With duration 3 and 21 bytes, full is 30: frame 12 shows 2 x (12 / 3) = 8 bytes, and
        // frame 30 shows all 21.
        const uint32_t full = uint32_t{current.duration} * static_cast<uint32_t>(length / 2);
        // Once the count reaches the end the whole text stands, its last single-byte
        // character included (the count advances two bytes at a time).
        shown = frames >= full ? length : std::min<size_t>(512, 2 * size_t{frames / current.duration});
    }
    // Never half a double-byte character: the cut backs off to the character's start.
    shown = qv::cp932_prefix_bytes(current.text, std::min(shown, length));
    std::memcpy(out, current.text, shown);
    out[shown] = 0;
    // The cursor is two bytes plus a zero. As shown is below length here, the last write lands at
    // most at length + 1, which is why the buffer needs two bytes more than the text field.
    if (shown < length) {
        out[shown] = '\x81';
        out[shown + 1] = '\x51';
        out[shown + 2] = 0;
    }
}

void Event_Player::perform(const _EVENTCMD& cmd, _MATCH& match) {
    switch (cmd.command) {
    case EVCMD_TALK:
    case EVCMD_TALK2: {
        // Each talk command has its own portrait slot, 3 or 4. The mask removes the slide flag
        // from the kind, and a slot showing something other than a picture-in is left alone.
        _EVENTSLOT& portrait = slots[cmd.command == EVCMD_TALK ? 3 : 4];
        if ((portrait.kind & 0x0F) == EVSLOT_PICTURE_IN)
            portrait.picture = static_cast<uint8_t>(event_speaker_portrait({cmd.speaker, strnlen(cmd.speaker, sizeof cmd.speaker)}));
        break;
    }
    case EVCMD_SLOT_SET_SKIP3:
    case EVCMD_SLOT_SET:
        // This variant ignores records whose who is 3, before the slot number is even looked at.
        if (cmd.command == EVCMD_SLOT_SET_SKIP3 && cmd.who == 3) break;
        if (cmd.slot >= EVENT_SLOTS) {
            qv::console_printf("Event: display slot %u is not one of the %d slots; the command is skipped.\n",
                               static_cast<unsigned>(cmd.slot), EVENT_SLOTS);
            break;
        }
        slots[cmd.slot].set(cmd);
        break;
    case EVCMD_SET_BGM:
        music_track = static_cast<uint8_t>(cmd.arg & 0xFF);
        break;
    case EVCMD_CAMERA:
        // The index is checked before anything is stored, so a bad record leaves the watched
        // player and both angles as they were.
        if (!event_player_at(match, cmd.arg, "watched player")) break;
        watched_player = static_cast<uint8_t>(cmd.arg);
        camera_yaw = cmd.value_a;
        camera_pitch = cmd.value_b;
        break;
    case EVCMD_ACTOR:
        place_actor(cmd, match);
        break;
    case EVCMD_CLOSE2:
        window2.state = EVWINDOW_CLOSED;
        break;
    case EVCMD_CLOSE1:
        window1.state = EVWINDOW_CLOSED;
        break;
    case EVCMD_ACTOR_REMOVE:
        // The out-of-play motion set here is what place_actor() tests later to decide whether the
        // actor must be respawned.
        if (_PLAYERDATA* p = event_player_at(match, cmd.who, "player"))
            p->set_motion_by_name(MOTION_OUT_OF_PLAY, "stand_A", 0, 0.0f);
        break;
    case EVCMD_OPEN1:
    case EVCMD_OPEN2: {
        _EVENTWINDOW& w = cmd.command == EVCMD_OPEN1 ? window1 : window2;
        w.state = EVWINDOW_SCROLL_OPENED;
        std::memcpy(w.text, cmd.text, sizeof w.text);
        // A text that fills its whole field has no closing zero, so the last byte is given up for
        // one.
        w.text[sizeof w.text - 1] = 0;
        std::memcpy(w.rect, cmd.rect, sizeof w.rect);
        break;
    }
    default:
        break;
    }
}

// Checks both player indices first, so a bad record changes nothing. Then it puts the actor into
// play or moves it, works out its facing, and finally sets the animation under one of the two hold
// codes.
void Event_Player::place_actor(const _EVENTCMD& cmd, _MATCH& match) {
    _PLAYERDATA* actor = event_player_at(match, cmd.who, "actor");
    if (!actor) return;
    const int32_t target = cmd.arg;
    const _PLAYERDATA* source = nullptr;
    // The target is either one of two special values or a player index; only an index is looked
    // up, so source stays null for the special ones.
    if (target != EVENT_TARGET_STAY && target != EVENT_TARGET_PLACE) {
        source = event_player_at(match, target, "actor target");
        if (!source) return;
    }
    _PLAYERDATA& p = *actor;
    const Vec3 point{cmd.position[0], cmd.position[1], cmd.position[2]};
    const Floor_grid& grid = match.map.grid;
    // An actor out of play is respawned at the given point or at its home point, which a target
    // player's position replaces first. An actor already in play moves only for
    // EVENT_TARGET_PLACE; a target player then has no effect on its position.
    if (p.match.motion == MOTION_OUT_OF_PLAY) {
        if (source) p.match.home_point = source->position;
        if (target == EVENT_TARGET_PLACE) {
            p.respawn(false, false, point, cmd.value_a, grid);
            p.place_at(point, grid);
        } else {
            p.respawn(false, false, p.match.home_point, cmd.value_a, grid);
        }
    } else if (target == EVENT_TARGET_PLACE) {
        p.place_at(point, grid);
    }
    // A yaw above 180 means keep the present facing: 90 turns the actor to 90, while 200 takes the
    // body yaw, read after any respawn above.
    const float facing = cmd.value_a > 180.0f ? p.pose.body_yaw : cmd.value_a;
    const int32_t code = cmd.flag == 1 ? EVENT_ACTOR_HOLD_FLAGGED : EVENT_ACTOR_HOLD;

    const std::string_view text(cmd.text, strnlen(cmd.text, sizeof cmd.text));
    char animation[sizeof cmd.text] = {};
    // A text starting with M names a motion, and the actor's motion table supplies the animation
    // name: M_DAMAGE_LEFT is 0x901, so group 9, index 1. Other text is used as the animation name
    // itself.
    if (!text.empty() && text[0] == 'M') {
        const int32_t motion = text == "M_STAND" ? 0 : motion_code_from_name(text);
        const uint32_t group = (static_cast<uint32_t>(motion) >> 8) & 0xF;
        const uint32_t index = static_cast<uint32_t>(motion) & 0xFF;
        // Codes outside the table fall back to the first entry, which is also where M_STAND and
        // unknown names lead through code 0.
        const _MOTIONSET& set = group < MOTION_GROUPS && index < MOTION_GROUP_ENTRIES ? p.motion_table[group][index]
                                                                                   : p.motion_table[0][0];
        std::memcpy(animation, set.name_a, sizeof set.name_a);   // the name field need not end in a zero
    } else {
        std::memcpy(animation, text.data(), text.size());
    }
    // The motion looked up above supplies only the animation name; the code the actor takes is the
    // hold code.
    p.set_motion_by_name(code, animation, 0, facing);
}

// Names must match byte for byte. An unknown name gives 0, which callers cannot tell from the
// first machine.
int32_t event_speaker_portrait(std::string_view speaker) {
    for (size_t m = 0; m < MACHINE_DISPLAY_NAMES.size(); ++m)
        if (speaker == MACHINE_DISPLAY_NAMES[m]) return static_cast<int32_t>(m);
    if (speaker == MACHINE_3_FULL_NAME) return 3;
    if (speaker == SPEAKER_OPERATOR) return PORTRAIT_OPERATOR;
    if (speaker == SPEAKER_UNKNOWN || speaker == SPEAKER_ALARM) return PORTRAIT_NONE;
    return 0;
}

// The match is exact and case-sensitive, and the result 0 stands for no match, since no entry has
// that code.
int32_t motion_code_from_name(std::string_view name) {
    for (const Motion_name& m : MOTION_NAMES)
        if (name == m.name) return m.code;
    return 0;
}
