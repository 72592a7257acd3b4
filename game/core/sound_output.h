#pragma once
// What game code may ask of sound: effects by id, effects placed in the world and
// the music track. The client installs its sound output at start-up; the server,
// the tools and the tests run with the silent one, so game code never needs to
// know whether sound exists.
#include "data/math/vector.h"

#include <cstdint>

class Sound_output {
public:
    virtual ~Sound_output() = default;

    // True when sound output runs (the client's sound-available flag).
    virtual bool available() const = 0;
    // Loads an effect from an archive under an id with copies overlapping copies
    // (at least one); false when the id is already loaded or the file cannot be read.
    // A file that cannot be read or decoded is reported with one line; a loaded id is not.
    virtual bool load_sound_effect(int32_t id, const char* pack, const char* file, int32_t copies) = 0;
    // Starts one copy at a volume in percent and a pan (-10000 left to 10000 right).
    virtual bool play_sound_effect(int32_t id, float volume, int32_t pan) = 0;
    // An interface sound: half the volume, in the middle.
    virtual void play_effect_ui(int32_t id, float volume) = 0;
    // A sound at source, heard by a listener at listener looking along view_direction.
    virtual void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view_direction, Vec3 listener) = 0;
    // Plays the music track of an id (the client's track table).
    virtual bool bgm_select_track(int32_t id) = 0;
};

// The silent output: nothing loads, nothing plays.
class Null_sound_output final : public Sound_output {
public:
    bool available() const override { return false; }
    bool load_sound_effect(int32_t, const char*, const char*, int32_t) override { return false; }
    bool play_sound_effect(int32_t, float, int32_t) override { return false; }
    void play_effect_ui(int32_t, float) override {}
    void play_effect_3d(int32_t, float, Vec3, Vec3, Vec3) override {}
    bool bgm_select_track(int32_t) override { return false; }
};

// The installed output, or the silent one when none is installed.
Sound_output& sound_output();
// Installs an output (null: back to the silent one). The owner keeps it alive until
// it installs null again.
void set_sound_output(Sound_output* output);
