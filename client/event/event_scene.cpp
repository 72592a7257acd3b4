// The running story event in the scene: its step with the frame's input, the match
// camera and music it drives, and its drawing (display slots, then the two text
// windows).
#include "client/event/event_scene.h"

#include "client/battle/battle_panels.h"
#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "client/shell/text_draw.h"
#include "client/ui/ui_common.h"
#include "client/ui/ui_window_frame.h"
#include "data/pack.h"
#include "game/match/match.h"
#include "platform/os/console.h"
#include "platform/os/cp932_chars.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr float DESIGN_HEIGHT = 600.0f;     // the slots' vertical anchoring is laid out for this height
constexpr int LINE_PITCH = 28;              // pixels between a window's lines

// Shadow colours (RGBA bytes / 255): the speaker line of window 1 and 2, the text.
constexpr Ui_rgba SPEAKER_SHADOW_1{230.0f / 255.0f, 0.0f, 0.0f, 1.0f};
constexpr Ui_rgba SPEAKER_SHADOW_2{0.0f, 0.0f, 230.0f / 255.0f, 1.0f};
constexpr Ui_rgba TEXT_SHADOW{6.0f / 255.0f, 34.0f / 255.0f, 28.0f / 255.0f, 192.0f / 255.0f};

struct Rect {
    float x0, y0, x1, y1;
};

// A rectangle whose corners lie on the same side of the centre line keeps its height
// and moves down with the screen's height (its bottom edge scales with it).
Rect anchored(const float (&r)[4], float height) {
    // With r[1] = 100 and r[3] = 200 on a 900-pixel screen, move is 200 * 0.5 = 100, giving 200 to
    // 300: the height stays 100. Negative corners move up instead: -200 to -100 becomes -250 to
    // -150. A rectangle that touches or spans zero is returned unchanged.
    Rect out{r[0], r[1], r[2], r[3]};
    if (r[1] * r[3] > 0.0f) {
        const float move = r[3] * (height / DESIGN_HEIGHT - 1.0f);
        out.y0 += move;
        out.y1 += move;
    }
    return out;
}

// The horizontal slide of a slot this drawn frame: arriving from a side while sliding
// in, leaving toward it while sliding out.
float slide_offset(const _EVENTSLOT& s, bool sliding_out, float width) {
    // A zero duration means no slide, and testing it first also keeps the division below from
    // dividing by zero.
    if (s.duration == 0 || s.elapsed >= s.duration) return 0.0f;
    const float t = static_cast<float>(s.elapsed) / static_cast<float>(s.duration);
    // With duration 20, elapsed 5 and width 800, t is 0.25: an arriving slot is still 600 pixels
    // off its place, a leaving one has moved 200.
    const float share = sliding_out ? t : 1.0f - t;
    if (s.kind & EVSLOT_FROM_RIGHT) return width * share;
    if (s.kind & EVSLOT_FROM_LEFT) return -width * share;
    return 0.0f;
}

// The alpha must fit in 8 bits, since higher bits are lost in the shift. The fades keep to this
// because they only scale an 8-bit value down.
uint32_t with_alpha(uint32_t colour, uint32_t alpha) { return (alpha << 24) | (colour & 0x00FFFFFFu); }

// The input is packed as 0xAARRGGBB, while the result is in r, g, b, a order.
Ui_rgba argb_floats(uint32_t c) {
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

// Draws one slot and also advances its clock, so slot times count drawn frames and stand still
// when nothing is drawn. The low four bits of kind choose the case, while slide_offset tests its
// side flags on the whole value.
void draw_slot(Game_Scene& scene, _EVENTSLOT& s, float cx, float cy, float width, float height) {
    const uint8_t kind = s.kind & 0x0F;
    qv::gfx::Device* device = scene.device;
    switch (kind) {
    case EVSLOT_PICTURE_IN:
    case EVSLOT_PICTURE_OUT:
    case EVSLOT_FRAME_IN:
    case EVSLOT_FRAME_OUT: {
        const bool out = kind == EVSLOT_PICTURE_OUT || kind == EVSLOT_FRAME_OUT;
        // elapsed grows after each draw, so a duration of 20 draws the values 0 to 19 and the next
        // call empties the slot.
        if (out && s.elapsed >= s.duration) {
            s.kind = EVSLOT_EMPTY;   // slid away: emptied, not drawn
            return;
        }
        const Rect r = anchored(s.rect, height);
        const float dx = slide_offset(s, out, width);
        if (kind == EVSLOT_PICTURE_IN || kind == EVSLOT_PICTURE_OUT) {
            // A picture index out of range or an empty holder draws nothing, but the slot's clock
            // still runs, so a leaving slot is emptied on time.
            if (s.picture < scene.player_icons.size() && !ui_holder_empty(scene.player_icons[s.picture]))
                draw_sprite(device, scene.player_icons[s.picture], 0, 0.0f, r.x0 + dx, r.y0, r.x1 + dx, r.y1, s.uv[0],
                            s.uv[1], s.uv[2], s.uv[3], 0.0f, cx, cy, 0xFFFFFFFFu, s.colour, 0);
        } else {
            // The frame takes absolute screen corners, so cx and cy are added here; draw_sprite
            // above gets them as separate arguments.
            draw_window_frame_b(scene, cx + r.x0 + dx, cy + r.y0, cx + r.x1 + dx, cy + r.y1);
        }
        break;
    }
    case EVSLOT_PREVIEW: {
        draw_preview_model(scene, s.picture);
        // The model is drawn first because its target's texture is what the quad shows; without a
        // texture there is nothing to put on screen.
        if (!scene.preview_target.texture) return;
        Texture_holder target;
        target.texture = scene.preview_target.texture;
        // The preview uses its rectangle as it stands, with neither the height anchoring nor the
        // slide of the picture slots.
        const float x0 = cx + s.rect[0], y0 = cy + s.rect[1], x1 = cx + s.rect[2], y1 = cy + s.rect[3];
        const qv::gfx::Tl_vertex quad[4] = {
            {x0, y0, 0.0f, 1.0f, s.colour, 0xFFFFFFFFu, 0.0f, 0.0f},
            {x0, y1, 0.0f, 1.0f, s.colour, 0xFFFFFFFFu, 0.0f, 1.0f},
            {x1, y1, 0.0f, 1.0f, s.colour, 0xFFFFFFFFu, 1.0f, 1.0f},
            {x1, y0, 0.0f, 1.0f, s.colour, 0xFFFFFFFFu, 1.0f, 0.0f},
        };
        draw_textured_quad(device, target, quad);
        return;   // the preview counts no drawn frames
    }
    case EVSLOT_FADE_IN:
    case EVSLOT_FADE_OUT: {
        // The colour's own alpha is the fade's peak. With alpha 200, duration 40 and elapsed 10, a
        // fade-in gives 50 and a fade-out 150. A zero duration goes straight to the end value and
        // never reaches the division.
        const uint32_t a = s.colour >> 24;
        uint32_t alpha = a;
        if (kind == EVSLOT_FADE_IN && s.elapsed < s.duration) alpha = a * s.elapsed / s.duration;
        if (kind == EVSLOT_FADE_OUT)
            alpha = s.elapsed < s.duration ? a * (s.duration - s.elapsed) / s.duration : 0;
        fill_rect(device, with_alpha(s.colour, alpha), -10.0f, -10.0f, width + 10.0f, height + 10.0f);
        // Unlike a picture sliding out, a finished fade-out is filled once more at alpha 0 before
        // it is emptied. A finished fade-in is kept and goes on covering the screen at its full
        // alpha.
        if (kind == EVSLOT_FADE_OUT && s.elapsed >= s.duration) {
            s.kind = EVSLOT_EMPTY;
            return;
        }
        break;
    }
    default:
        return;
    }
    // A slot that stays on screen keeps coming through here, so the count stops at
    // EVENT_ELAPSED_MAX instead of growing without end.
    if (s.elapsed < EVENT_ELAPSED_MAX) ++s.elapsed;
}

// The window's state for this drawn frame: a scroll starts at the screen's middle and
// moves up a pixel a frame; a talk shows the typed part of the current record.
void update_window(_EVENTWINDOW& w, const Event_Player& ev, uint16_t talk_command, float height) {
    if (w.state == EVWINDOW_SCROLL_OPENED || w.state == EVWINDOW_SCROLLING) {
        if (w.state == EVWINDOW_SCROLL_OPENED) {
            // draw_window adds cy to this value, so on a 600-pixel screen the first line starts
            // 300 pixels below cy. The next frame gives 299, then 298.
            w.rect[1] = static_cast<float>(static_cast<int32_t>(height) / 2);
            w.state = EVWINDOW_SCROLLING;
        } else {
            w.rect[1] -= 1.0f;
        }
        w.rect[3] = w.rect[1] + 512.0f;
        w.colour = ev.current.colour;
    }
    // When the current record is not this window's talk command, the window keeps the text and
    // state it has, so one speaker's words stay up while the other talks. A matching record takes
    // the window over even in the middle of a scroll.
    if (ev.current.command != talk_command) return;
    w.state = EVWINDOW_TALK;
    std::memcpy(w.speaker, ev.current.speaker, sizeof w.speaker);
    // The copy is of the whole fixed field, so the last byte is forced to NUL in case the name
    // fills it.
    w.speaker[sizeof w.speaker - 1] = 0;
    char typed[EVENT_TEXT_SIZE + 2];
    ev.typed_text(typed);
    const size_t n = std::min(std::strlen(typed), sizeof w.text - 1);
    std::memcpy(w.text, typed, n);
    w.text[n] = 0;
    // The rectangle is worked out afresh from the record each frame, so the anchoring shift does
    // not add up.
    const Rect r = anchored(ev.current.rect, height);
    w.rect[0] = r.x0, w.rect[1] = r.y0, w.rect[2] = r.x1, w.rect[3] = r.y1;
    w.colour = ev.current.colour;
}

void draw_window(Game_Scene& scene, const _EVENTWINDOW& w, const Ui_rgba& speaker_shadow, float cx, float cy) {
    if (w.state == EVWINDOW_CLOSED) return;
    int x = static_cast<int>(cx + w.rect[0]);
    int y = static_cast<int>(cy + w.rect[1]);
    // Without a speaker the text moves up into the first line's place.
    if (w.speaker[0] != 0) {
        draw_text_rgba_wide_shadow(scene.font_title, w.speaker, x, y, speaker_shadow.r, speaker_shadow.g,
                                   speaker_shadow.b, speaker_shadow.a, 1.0f, 1.0f, 1.0f, 1.0f);
        y += LINE_PITCH;
    }
    const Ui_rgba text = argb_floats(w.colour);
    for (const std::string& line : event_window_lines(w.text, w.rect[2] - w.rect[0])) {
        draw_text_rgba_wide_shadow(scene.font_title, line.c_str(), x, y, TEXT_SHADOW.r, TEXT_SHADOW.g,
                                   TEXT_SHADOW.b, TEXT_SHADOW.a, text.r, text.g, text.b, text.a);
        y += LINE_PITCH;
    }
}

} // namespace

std::string event_script_entry(std::string_view stage_entry) {
    // Only the part after the last dot is replaced. Without a dot, rfind gives npos and substr
    // keeps the whole name, so "easy_st2" also becomes "easy_st2.evt".
    const size_t dot = stage_entry.rfind('.');
    return std::string(stage_entry.substr(0, dot)) + ".evt";
}

std::shared_ptr<Event_Player> load_stage_event(const _MATCH& match, std::string_view pack,
                                               std::string_view stage_entry) {
    const std::string entry = event_script_entry(stage_entry);
    Pack_data data;
    // A stage without a script is an ordinary case, so it returns null without printing a line.
    if (!pack_registry().load(pack, entry, data)) return nullptr;
    std::vector<_EVENTCMD> script;
    std::string why;
    if (!read_event_script(std::span<const uint8_t>(data.data, data.size), match.player_count, script, why)) {
        qv::console_printf("Event script \"%s\" refused, the stage plays without it: %s\n", entry.c_str(),
                           why.c_str());
        return nullptr;
    }
    // A negative local player has no index to watch, so the camera starts on player 0.
    const uint8_t watched = static_cast<uint8_t>(match.local_player < 0 ? 0 : match.local_player);
    return std::make_shared<Event_Player>(std::move(script), match.chosen_music, watched);
}

bool event_playing(const Game_Scene& scene) { return scene.event_players && scene.match.phase == EVENT_PHASE; }

int32_t event_round_step(Game_Scene& scene, bool was_playing) {
    _MATCH& m = scene.match;
    constexpr int32_t PHASE_READY = 1;
    constexpr int32_t PHASE_CHANGED = 2;
    // Once the event is over event_players is null, so the return to the ready phase below cannot
    // lead back into the event.
    if (scene.event_players && m.phase == PHASE_READY) {
        m.phase = EVENT_PHASE;
        m.frame_counter = 0;
        return PHASE_CHANGED;
    }
    // was_playing has to be taken before the event's step in the same update, because that step is
    // what clears event_players; taken afterwards, this change would never be seen.
    if (was_playing && !scene.event_players && m.phase == EVENT_PHASE) {
        // The actors leave their poses and places: the round starts as it would have
        // without the event, the camera back on the local machine.
        m.watched_player = -1;
        m.camera_byte = 0;
        m.place_players(false);
        m.phase = PHASE_READY;
        m.frame_counter = 0;
        return PHASE_CHANGED;
    }
    return 0;
}

void event_drive_match(_MATCH& match, const Event_Player& ev) {
    match.watched_player = ev.watched_player;
    match.camera_byte = 1;
    match.orbit_pitch = ev.camera_pitch;
    // A watched index past the player count gives no machine, and the event's yaw offset then
    // counts from 0.
    const _PLAYERDATA* watched = ev.watched_player < match.player_count ? match.player(ev.watched_player) : nullptr;
    match.orbit_yaw = (watched ? watched->pose.body_yaw : 0.0f) + ev.camera_yaw;
    match.camera_distance = EVENT_CAMERA_DISTANCE;
    match.chosen_music = ev.music_track;
}

std::vector<std::string> event_window_lines(const char* text, float window_width) {
    // A width of 310 gives 51, made even as 50, so a full line holds exactly 25 double-byte
    // characters. A width of 10 gives 1, then 0, and the limit below raises it to 2.
    int32_t width = static_cast<int32_t>(window_width / 6.0f);
    if (width & 1) width -= 1;
    const size_t limit = static_cast<size_t>(std::max(width, 2));   // at least one character per line
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; text[i] != 0;) {
        // The test is made only at the start of a character: in CP932 the second byte of a
        // character can have the backslash's value and must not be taken for a line break.
        if (text[i] == '\\' && text[i + 1] == 'n') {
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is cleared before reuse.
            line.clear();
            i += 2;
            continue;
        }
        const size_t c = qv::cp932_char_bytes(text + i);
        if (line.size() + c > limit) {
            lines.push_back(std::move(line));
            line.clear();
        }
        line.append(text + i, c);
        i += c;
    }
    // Text left at the end forms the last line. Empty text gives no lines, and a break at the very
    // end adds no blank one.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Returns true when no event is running or it has just ended, and false while it holds the round.
bool Game_Scene::step_event(const _INPUTDATA& in) {
    if (!event_players) return true;
    // The script steps before cancel is looked at. On either ending the match is not driven again
    // and keeps its last event camera until event_round_step resets it.
    if (event_players->step(ui_decide_pressed(in), match) == 1 || ui_cancel_pressed(in)) {
        event_players.reset();
        return true;
    }
    event_drive_match(match, *event_players);
    return false;
}

void Game_Scene::draw_event(float cx, float cy) {
    if (!event_players) return;
    Event_Player& ev = *event_players;
    const float width = static_cast<float>(host.screen_width);
    const float height = static_cast<float>(host.screen_height);
    // Slots are drawn in array order, so a later one covers an earlier one, and the windows come
    // last, above them all.
    for (_EVENTSLOT& s : ev.slots)
        if ((s.kind & 0x0F) != EVSLOT_EMPTY) draw_slot(*this, s, cx, cy, width, height);
    update_window(ev.window1, ev, EVCMD_TALK, height);
    update_window(ev.window2, ev, EVCMD_TALK2, height);
    draw_window(*this, ev.window1, SPEAKER_SHADOW_1, cx, cy);
    draw_window(*this, ev.window2, SPEAKER_SHADOW_2, cx, cy);
}
