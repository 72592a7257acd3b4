#pragma once
// Story event scripts: the command record and the reader of the script files.
//
// A script is an ordered list of `_EVENTCMD` records. On disk it is a plain text file
// (CP932), one command per line:
//
//     # a comment; blank lines are skipped
//     slot   slot=3 who=0x11 arg=0 duration=30 uv=0,0,1,0.375 rect=-400,-300,-144,-204 colour=FFFFFFFF
//     talk   duration=4 speaker="MK-01" text="Ready." rect=-240,160,400,260 colour=FFFFFFFF
//     camera arg=1 value_a=30 value_b=-10
//
// The first word names the command (the table below); then any of the record's fields
// as key=value: who, arg, duration, slot and flag (decimal or 0x hex), colour (hex
// AARRGGBB), value_a and value_b (floats), uv and rect (four floats), position (three
// floats), speaker and text (double-quoted; a quote never occurs inside CP932 text, and
// a backslash is kept as it is). Fields not given are zero.
//
// The file comes from data a player may replace, so the reader trusts nothing: the
// file size, the line length and the command count are bounded, every number must
// parse whole and fit its field, floats must be finite, slot, player and target
// indexes must be in range, speakers and texts must fit their buffers and windows
// must be at least one character wide. A file that fails any check is refused whole,
// with one line naming the line and the reason.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Commands.
enum : uint16_t {
    EVCMD_TALK = 1,             // window 1 types out a speaker's words; waits for the typewriter, then OK
    EVCMD_SLOT_SET_SKIP3 = 2,   // fills a display slot unless who is 3
    EVCMD_SLOT_SET = 3,         // fills a display slot
    EVCMD_WAIT_KEY = 4,         // waits for OK
    EVCMD_WAIT_FRAMES = 5,      // waits until more than duration frames passed (6 the same)
    EVCMD_WAIT_FRAMES2 = 6,
    EVCMD_NOP = 7,              // nothing (8 the same)
    EVCMD_NOP2 = 8,
    EVCMD_SET_BGM = 9,          // music track := arg
    EVCMD_CAMERA = 10,          // watch player arg from yaw offset value_a, pitch value_b
    EVCMD_ACTOR = 11,           // place and animate player who
    EVCMD_TALK2 = 12,           // as EVCMD_TALK with window 2
    EVCMD_CLOSE2 = 13,
    EVCMD_CLOSE1 = 14,
    EVCMD_ACTOR_REMOVE = 15,    // player who leaves play
    EVCMD_OPEN1 = 16,           // window 1 scrolls the record's text up from the screen's middle
    EVCMD_OPEN2 = 17,
    EVCMD_LAST = 17,
};

constexpr int EVENT_SPEAKER_SIZE = 33;
constexpr int EVENT_TEXT_SIZE = 513;
constexpr int EVENT_TEXT_MAX = 511;        // bytes of a text (the typewriter's cursor needs the room)
constexpr int EVENT_SPEAKER_MAX = 32;
constexpr int EVENT_SLOTS = 8;
constexpr int32_t EVENT_TARGET_STAY = 16;  // actor target: stay where it is
constexpr int32_t EVENT_TARGET_PLACE = 17; // actor target: the record's position
constexpr float EVENT_CHAR_PIXELS = 12.0f; // a window's text is cut at 12 pixels per double-byte character

// Display slot kinds (the low nibble of a slot's kind byte) and slide flags (its high nibble).
enum : uint8_t {
    EVSLOT_EMPTY = 0,
    EVSLOT_PICTURE_IN = 1,
    EVSLOT_FRAME_IN = 2,
    EVSLOT_PREVIEW = 3,
    EVSLOT_FADE_IN = 4,
    EVSLOT_FADE_OUT = 5,
    EVSLOT_PICTURE_OUT = 6,
    EVSLOT_FRAME_OUT = 7,
    EVSLOT_FROM_RIGHT = 0x10,
    EVSLOT_FROM_LEFT = 0x20,
};

// One command of a script.
struct _EVENTCMD {
    uint16_t command;
    uint16_t who;              // slot kind byte (2, 3) or player number (11, 15)
    int32_t arg;               // picture (2, 3), music track (9), watched player (10), target (11)
    uint16_t duration;         // frames; frames per double-byte character of a talk
    uint16_t slot;             // display slot 0..7 (2, 3)
    float uv[4];               // texture rectangle of a picture: left, top, right, bottom
    float rect[4];             // x0, y0, x1, y1 from the screen centre
    char speaker[EVENT_SPEAKER_SIZE];
    char text[EVENT_TEXT_SIZE];   // talk or window text, or a motion name (11)
    uint32_t colour;           // ARGB
    float value_a;             // camera yaw offset (10); actor facing, above 180 keeps it (11)
    float value_b;             // camera pitch (10)
    uint8_t flag;              // actor: 1 holds motion 0x9FF, else 0x9FE
    float position[3];         // actor placement (target 17)
};
static_assert(sizeof(_EVENTCMD) == 620);
static_assert(offsetof(_EVENTCMD, who) == 2 && offsetof(_EVENTCMD, arg) == 4);
static_assert(offsetof(_EVENTCMD, duration) == 8 && offsetof(_EVENTCMD, slot) == 10);
static_assert(offsetof(_EVENTCMD, uv) == 12 && offsetof(_EVENTCMD, rect) == 28);
static_assert(offsetof(_EVENTCMD, speaker) == 44 && offsetof(_EVENTCMD, text) == 77);
static_assert(offsetof(_EVENTCMD, colour) == 592 && offsetof(_EVENTCMD, value_a) == 596);
static_assert(offsetof(_EVENTCMD, value_b) == 600 && offsetof(_EVENTCMD, flag) == 604);
static_assert(offsetof(_EVENTCMD, position) == 608);

// Bounds of a script file.
constexpr size_t EVENT_FILE_MAX_BYTES = 1u << 20;
constexpr size_t EVENT_LINE_MAX_BYTES = 2048;
constexpr size_t EVENT_MAX_COMMANDS = 4096;

// The command's name in script files ("talk", "slot", ...); null outside 1..17.
const char* event_command_name(uint16_t command);

// Reads a script from the bytes of a file. player_count is the number of players of
// the match it will run in (1..16): actors, removed players, the watched player and
// actor targets below 16 must name one of them. True with the records in out; false
// with out empty and why set to one line ("line N: ...").
bool read_event_script(std::span<const uint8_t> bytes, int32_t player_count, std::vector<_EVENTCMD>& out,
                       std::string& why);

// The text line of one record, as read_event_script reads it back (the starter-data
// generator writes its scripts with it).
std::string event_script_line(const _EVENTCMD& cmd);
