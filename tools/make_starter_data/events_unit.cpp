// The story event of the starter course: "easy_st3.evt" in "trchara", played when the
// run's third battle (stage record "easy_st3.dop", banner "STAGE 3") opens, after its
// versus splash (the solo build reads the script named like the stage record). The screen comes up from black, a frame and the speaker's portrait slide
// in, the operator and two of the four rivals speak while the camera turns to each of them,
// the opponents strike a pose, an unseen voice speaks in the second window, then the
// portrait and frame slide away and the camera returns to the player.
//
// The lines are written with the reader's own writer, so the file always reads back.
#include "starter.h"

#include "data/chara/machine_names.h"
#include "game/event/event_script.h"
#include "platform/os/cp932.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// The stage's players: 0 the player, 1 "Anvil" (machine 1), 2 "Lantern" (machine 3),
// 3 "Gale" (machine 2); the event leaves the fourth rival, 4 "Rook" (machine 0), alone.
constexpr float TALK_RECT[4] = {-170.0f, 160.0f, 380.0f, 280.0f};
constexpr float FRAME_RECT[4] = {-390.0f, 150.0f, 390.0f, 290.0f};
constexpr float PORTRAIT_RECT[4] = {-380.0f, 184.0f, -188.0f, 256.0f};
constexpr float PORTRAIT_UV[4] = {0.0f, 0.0f, 1.0f, 0.375f};
constexpr float PICTURE_RECT[4] = {136.0f, -250.0f, 392.0f, -154.0f};
constexpr float PICTURE_UV[4] = {0.0f, 0.0f, 1.0f, 0.375f};
constexpr float WINDOW2_RECT[4] = {-380.0f, -280.0f, 120.0f, -160.0f};
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t BLACK = 0xFF000000u;

_EVENTCMD command(uint16_t c) {
    _EVENTCMD cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.command = c;
    return cmd;
}

void set4(float (&out)[4], const float (&in)[4]) { std::memcpy(out, in, sizeof out); }

// A field text given in UTF-8, stored in CP932.
void set_text(char* field, size_t size, const char* utf8) {
    std::string cp932;
    const bool converted = qv::utf8_to_cp932(utf8, cp932);
    qv::cp932_copy_field(field, size, converted ? std::string_view(cp932) : std::string_view("?"));
}

_EVENTCMD slot(uint16_t index, uint16_t kind, int32_t picture, uint16_t duration, const float (&rect)[4],
               const float (&uv)[4], uint32_t colour) {
    _EVENTCMD cmd = command(EVCMD_SLOT_SET);
    cmd.slot = index;
    cmd.who = kind;
    cmd.arg = picture;
    cmd.duration = duration;
    set4(cmd.rect, rect);
    set4(cmd.uv, uv);
    cmd.colour = colour;
    return cmd;
}

_EVENTCMD talk(uint16_t c, const char* speaker, const char* text, const float (&rect)[4]) {
    _EVENTCMD cmd = command(c);
    cmd.duration = 3;
    set_text(cmd.speaker, sizeof cmd.speaker, speaker);
    set_text(cmd.text, sizeof cmd.text, text);
    set4(cmd.rect, rect);
    cmd.colour = WHITE;
    return cmd;
}

_EVENTCMD camera(int32_t player, float yaw, float pitch) {
    _EVENTCMD cmd = command(EVCMD_CAMERA);
    cmd.arg = player;
    cmd.value_a = yaw;
    cmd.value_b = pitch;
    return cmd;
}

_EVENTCMD actor(uint16_t player, const char* motion, float facing) {
    _EVENTCMD cmd = command(EVCMD_ACTOR);
    cmd.who = player;
    cmd.arg = EVENT_TARGET_STAY;
    cmd.value_a = facing;
    set_text(cmd.text, sizeof cmd.text, motion);
    return cmd;
}

_EVENTCMD wait(uint16_t frames) {
    _EVENTCMD cmd = command(EVCMD_WAIT_FRAMES);
    cmd.duration = frames;
    return cmd;
}

std::string stage3_script() {
    constexpr float NONE[4] = {0, 0, 0, 0};
    const std::initializer_list<_EVENTCMD> commands = {
        slot(7, EVSLOT_FADE_OUT, 0, 60, NONE, NONE, BLACK),
        camera(1, 150.0f, -10.0f),
        slot(2, EVSLOT_FRAME_IN | EVSLOT_FROM_RIGHT, 0, 20, FRAME_RECT, NONE, WHITE),
        slot(3, EVSLOT_PICTURE_IN | EVSLOT_FROM_LEFT, 9, 20, PORTRAIT_RECT, PORTRAIT_UV, WHITE),
        wait(20),
        talk(EVCMD_TALK, "オペレーター", "Four machines hold this field.\\nStay sharp, pilot.", TALK_RECT),
        camera(2, 200.0f, -5.0f),
        actor(2, "M_WIN1", 200.0f),
        talk(EVCMD_TALK, machine_display_name(3), "Lantern here. You will not pass this gate.", TALK_RECT),
        camera(1, 160.0f, -15.0f),
        actor(1, "stand_A", 999.0f),
        slot(5, EVSLOT_PICTURE_IN | EVSLOT_FROM_RIGHT, 1, 30, PICTURE_RECT, PICTURE_UV, WHITE),
        talk(EVCMD_TALK, machine_display_name(1), "Anvil, ready. Four against one, then.", TALK_RECT),
        slot(5, EVSLOT_PICTURE_OUT | EVSLOT_FROM_RIGHT, 1, 30, PICTURE_RECT, PICTURE_UV, WHITE),
        talk(EVCMD_TALK2, "？？？", "……未確認の反応あり。警戒せよ。", WINDOW2_RECT),
        command(EVCMD_CLOSE2),
        slot(3, EVSLOT_PICTURE_OUT | EVSLOT_FROM_LEFT, 9, 20, PORTRAIT_RECT, PORTRAIT_UV, WHITE),
        slot(2, EVSLOT_FRAME_OUT | EVSLOT_FROM_RIGHT, 0, 20, FRAME_RECT, NONE, WHITE),
        command(EVCMD_CLOSE1),
        camera(0, 180.0f, -10.0f),
        wait(30),
    };
    // The operator's count and Anvil's are the stage record's four rivals.
    std::string text = "# The third battle's opening: the operator and two of the four rivals speak.\n";
    for (const _EVENTCMD& cmd : commands) text += event_script_line(cmd) + "\n";
    return text;
}

void generate(Starter_set& set) {
    set.add({"trchara", "easy_st3.evt", starter_bytes_of(stage3_script()), qv::Pack_method::automatic, true});
}

const Starter_unit events_unit("41_events", generate);

} // namespace
