#pragma once
// What character voices need of the sound layer: the sound-available flag, the
// voice setting and volume, loading a clip under an effect id, and playing an id
// plainly or placed in the world. The client connects it to its effect pool; the
// server and headless tests use the null player, tests that check what was asked
// for use the recording one.
#include "data/math/vector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Voice_player {
public:
    virtual ~Voice_player() = default;

    // Sound output runs (the client's sound-available flag).
    virtual bool available() const = 0;
    // The character-voice setting is on.
    virtual bool voices_on() const = 0;
    // The voice volume in percent.
    virtual float voice_volume() const = 0;
    // Loads a clip from an archive as effect id with that many copies (at least one);
    // false when the id is already loaded or the file cannot be read. A file that
    // cannot be read or decoded is reported here, with one line; a loaded id is not.
    virtual bool load_sound_effect(int32_t id, std::string_view pack, std::string_view file, int32_t copies) = 0;
    // Plays one copy at a volume in percent and a pan (-10000 left to 10000 right);
    // false when the id is not loaded.
    virtual bool play_sound_effect(int32_t id, float volume, int32_t pan) = 0;
    // Plays an id at a source, heard by a listener at listener looking along view;
    // nothing when sound is not available.
    virtual void play_effect_3d(int32_t id, float volume, Vec3 source, Vec3 view, Vec3 listener) = 0;
    // A raw value for choosing among a voice's clips. It is never the simulation's
    // random source: the server plays no voices, so drawing from the simulation's
    // stream here would set client and server apart. The default is the millisecond
    // clock plus a generator of this player's own.
    virtual uint32_t random_value();

private:
    uint32_t rand_state_ = 1;
};

// No sound: nothing is available, nothing loads or plays (server, headless runs).
class Null_voice_player final : public Voice_player {
public:
    bool available() const override { return false; }
    bool voices_on() const override { return false; }
    float voice_volume() const override { return 0.0f; }
    bool load_sound_effect(int32_t, std::string_view, std::string_view, int32_t) override { return false; }
    bool play_sound_effect(int32_t, float, int32_t) override { return false; }
    void play_effect_3d(int32_t, float, Vec3, Vec3, Vec3) override {}
};

// Remembers every load and play, with settings and clip choices given by the test.
class Recording_voice_player final : public Voice_player {
public:
    struct Load {
        int32_t id;
        std::string pack, file;
        int32_t copies;
    };
    struct Play {
        int32_t id;
        float volume;
        int32_t pan;          // plain plays
        bool placed;          // played with a position
        Vec3 source, view, listener;
    };

    bool sound_available = true;
    bool voices_enabled = true;
    float volume = 100.0f;
    std::vector<std::string> missing_files;   // loads of these fail with one line
    std::vector<uint32_t> random_values;      // handed out from the front, then 0
    std::vector<Load> loads;
    std::vector<Play> plays;

    bool available() const override { return sound_available; }
    bool voices_on() const override { return voices_enabled; }
    float voice_volume() const override { return volume; }
    bool load_sound_effect(int32_t id, std::string_view pack, std::string_view file, int32_t copies) override;
    bool play_sound_effect(int32_t id, float play_volume, int32_t pan) override;
    void play_effect_3d(int32_t id, float play_volume, Vec3 source, Vec3 view, Vec3 listener) override;
    uint32_t random_value() override;

private:
    std::vector<int32_t> loaded_;
};
