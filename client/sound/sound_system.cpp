/*
 * Puts effects and music behind one availability flag and drives the music from track ids.
 * dsbase_init has to succeed before anything can play. bgm_select_track releases or silences the
 * old track, starts the new one and records the id and notice in the caller's Music_block, which
 * bgm_notice reads for each drawn frame. The player's state bytes and the block's music_active
 * flag are separate records, and bgm_release clears both.
 */
#include "client/sound/sound_system.h"

#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"
#include "platform/os/message_box.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv::audio {

namespace {

constexpr const char* MUSIC_PACK = "trchara";
constexpr char NOTE_SIGN[] = "\x81\xF4";  // ♪ in CP932

std::function<uint32_t()> clock_or_default(std::function<uint32_t()> clock) {
    return clock ? std::move(clock) : std::function<uint32_t()>(qv::time_get_time);
}

} // namespace

const char* music_track_file(int32_t id) {
    static const char* const STAGE_THEMES[12] = {
        "stagetheme1.ogg", "stagetheme2.ogg", "stagetheme3.ogg",  "stagetheme4.ogg",
        "stagetheme5.ogg", "stagetheme6.ogg", "stagetheme7.ogg",  "stagetheme8.ogg",
        "stagetheme9.ogg", "stagetheme10.ogg", "stagetheme11.ogg", "stagetheme12.ogg"};
    switch (id) {
    case 0: return "select.ogg";
    case -1: return "score.ogg";
    case -2: return "end_a.ogg";
    case -3: return "mission.ogg";
    case -6: return "end_b.ogg";
    default: return id >= 1 && id <= 12 ? STAGE_THEMES[id - 1] : nullptr;
    }
}

// options_ is declared first, so the clock and the thread setting are read from the member and not
// from the moved-from parameter.
Sound_system::Sound_system(Sound_options options)
    : options_(std::move(options)), effects_(clock_or_default(options_.clock)),
      music_(manager_, options_.start_threads) {}

Sound_system::~Sound_system() { shutdown_sound(); }

bool Sound_system::dsbase_init() {
    std::string why;
    if (!manager_.initialize(options_.open_device, why)) {
        // The box says what happens next in the game's own words; the console line
        // beside it names the reason the device gave.
        qv::show_message_box("DSBase::Init()", "No audio output could be opened: the game runs without sound.");
        qv::console_printf("Audio output: %s\n", why.c_str());
        available_ = false;
        return false;
    }
    available_ = true;
    return true;
}

// Effects and music go before manager_.release(), since their buffers come from its mixer. The
// destructor runs this again after an explicit shutdown.
void Sound_system::shutdown_sound() {
    effects_.free_sound_effects();
    music_.bgm_free_buffer();
    music_.stream_state = STREAM_NONE;
    music_.track_prepared = 0;
    manager_.release();
    available_ = false;
}

bool Sound_system::load_sound_effect(int32_t id, std::string_view pack, std::string_view file, int32_t copies) {
    if (!available_) return false;
    return effects_.load_sound_effect(manager_, id, pack, file, copies);
}

bool Sound_system::play_sound_effect(int32_t id, float volume, int32_t pan) {
    if (!available_) return false;
    return effects_.play_sound_effect(id, volume, pan);
}

void Sound_system::play_effect_ui(int32_t id, float volume) {
    if (available_) effects_.play_sound_effect(id, volume * 0.5f, 0);
}

void Sound_system::play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view_direction, Vec3 listener) {
    if (!available_) return;
    const Effect_placement p = place_effect_3d(volume, source, view_direction, listener);
    if (p.audible) effects_.play_sound_effect(id, p.volume, p.pan);
}

void Sound_system::free_sound_effects() { effects_.free_sound_effects(); }

bool Sound_system::bgm_select_track(Music_block& block, int32_t id, bool bgm_enabled) {
    if (!bgm_enabled) return true;
    if (!available_) return false;
    if (block.music_active) {
        // Choosing the current id again keeps the track playing without a restart. A jingle is
        // recorded as the current id too, so going back to the earlier track loads it afresh.
        if (id == block.current_track) return true;
        if (id == -4 || id == -5) {
            // The jingle replaces the music: turned down and silenced, kept loaded.
            music_.bgm_set_volume(0.0f);
            // Both steps count: volume 0 is still -4000 hundredths of a decibel, and the stop only
            // turns later segments to silence while decoded audio plays on.
            music_.bgm_stop();
        } else {
            bgm_release(block);
        }
    }
    if (id == -5) {
        play_sound_effect(EFFECT_FAILED, block.music_volume, 0);
    } else if (id == -4) {
        // play_effect_ui halves its volume, so doubling here plays the jingle at the music volume:
        // 80 becomes 160 and then 80.
        play_effect_ui(EFFECT_COMPLETE, block.music_volume * 2.0f);
    } else if (const char* file = music_track_file(id)) {
        // Ids from -3 up loop; -6 plays once.
        music_.bgm_play_file(MUSIC_PACK, file, block.music_volume, id >= -3);
    }
    block.current_track = static_cast<int8_t>(id);
    if (id >= 1) {
        std::string text = std::string(NOTE_SIGN) + " " + music_.title() + " " + NOTE_SIGN;
        // The notice holds 63 bytes: a long title is cut on a character boundary,
        // keeping the closing sign.
        if (text.size() >= sizeof block.notice_text) {
            const size_t tail = 3;  // " ♪"
            // With room for 63 bytes and 3 kept for the tail, at most 60 bytes of the text stay,
            // leading sign included. A 58-byte title makes 64 bytes in all and is the shortest one
            // cut.
            const size_t head = qv::cp932_cut_length(text, sizeof block.notice_text - 1 - tail);
            text = text.substr(0, head) + " " + NOTE_SIGN;
        }
        qv::cp932_copy_field(block.notice_text, sizeof block.notice_text, text);
        block.notice_length = static_cast<int32_t>(std::strlen(block.notice_text));
        block.notice_kind = 1;
    } else {
        std::memset(block.notice_text, 0, sizeof block.notice_text);
        block.notice_length = 0;
    }
    // Set after a jingle too, so the next track reaches bgm_release and the silenced music is
    // freed.
    block.music_active = 1;
    return true;
}

void Sound_system::bgm_apply_volume(const Music_block& block) {
    if (music_.stream_exists()) music_.bgm_set_volume(block.music_volume);
}

void Sound_system::bgm_release(Music_block& block) {
    if (block.music_active) {
        if (music_.stream_state) music_.bgm_stop_thread();
        music_.stream_state = STREAM_NONE;
        block.music_active = 0;
    }
    // After a jingle the stream state is already clear, but track_prepared is still set and gets
    // the track freed here.
    if (music_.track_prepared) {
        music_.bgm_free_buffer();
        music_.stream_state = STREAM_NONE;
        music_.track_prepared = 0;
    }
}

bool Sound_system::bgm_notice(Music_block& block, bool show_title, int32_t x, int32_t screen_height, Notice_line& out) {
    if (!available_ || !block.music_active || block.current_track < 1) return false;
    out.y = screen_height - 25;
    if (block.notice_kind == 1 && show_title) {
        out.text.assign(block.notice_text, static_cast<size_t>(block.notice_length));
        // Ten pixels per byte: a 20-byte notice starts 100 pixels left of x.
        out.x = x - block.notice_length * 10 / 2;
        return true;
    }
    if (block.notice_kind == 2) {
        char text[32];
        std::snprintf(text, sizeof text, "BGM VOLUME %d", static_cast<int>(block.music_volume));
        out.text = text;
        out.x = x - 10 * static_cast<int32_t>(out.text.size());
        // Counted after the text is made, so a countdown of 60 shows the volume for 60 calls.
        if (--block.notice_countdown <= 0) block.notice_kind = 1;
        return true;
    }
    return false;
}

} // namespace qv::audio
