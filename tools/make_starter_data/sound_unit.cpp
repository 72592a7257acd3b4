// Sound effects and music tracks, synthesised here and encoded as Ogg Vorbis:
// the effects "se000.ogg" to "se099.ogg", "complete.ogg" and "failed.ogg" (mono,
// 22,050 Hz, a fraction of a second each) and the music tracks of the track table
// (stereo, 44,100 Hz, a few seconds each, with a TITLE comment).
//
// Every sample comes from fixed rules (integer noise, fixed note tables) and the
// encoder is given a fixed stream serial number, so every run writes the same bytes.
#include "starter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Encodes float samples (interleaved, -1..1) as one Ogg Vorbis stream (shared with
// the other units through starter.h).
std::vector<uint8_t> encode_ogg(const std::vector<float>& samples, int channels, long rate, float quality,
                                int serial, const std::vector<std::string>& comments) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        std::fprintf(stderr, "make_starter_data: the Vorbis encoder refused %d channels at %ld Hz\n", channels, rate);
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<uint8_t> out;
    ogg_page page;
    auto take_page = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };

    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comment, &header_code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comment);
    ogg_stream_packetin(&os, &header_code);
    while (ogg_stream_flush(&os, &page) != 0) take_page(page);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t CHUNK = 1024;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        const size_t n = std::min(CHUNK, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    take_page(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace {

constexpr double PI = 3.14159265358979323846;

// Deterministic noise in -1..1.
struct Noise {
    uint32_t x;
    float next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
};

double note_hz(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

// One effect: a family chosen by id, varied in pitch and length by id.
std::vector<float> effect_samples(int id, long rate) {
    const int family = id % 6;
    const double length = 0.12 + 0.04 * (id % 5);
    const size_t n = static_cast<size_t>(length * static_cast<double>(rate));
    std::vector<float> s(n);
    Noise noise{0x9E3779B9u ^ static_cast<uint32_t>(id * 2654435761u)};
    const double base = note_hz(-12 + (id * 7) % 24);
    double phase = 0.0;
    float low = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        const double k = static_cast<double>(i) / static_cast<double>(n);  // 0..1 through the effect
        const double fade = (1.0 - k) * (1.0 - k);
        double v = 0.0;
        switch (family) {
        case 0:  // blip falling in pitch
            phase += 2.0 * PI * base * (1.0 - 0.5 * k) / static_cast<double>(rate);
            v = std::sin(phase) * fade;
            break;
        case 1:  // burst of low noise (an explosion)
            low += 0.08f * (noise.next() - low);
            v = 3.0 * low * fade;
            break;
        case 2:  // rising sweep (a beam)
            phase += 2.0 * PI * base * (1.0 + 2.0 * k) / static_cast<double>(rate);
            v = (std::sin(phase) > 0.0 ? 0.5 : -0.5) * fade;
            break;
        case 3:  // click with a short ring
            phase += 2.0 * PI * base * 2.0 / static_cast<double>(rate);
            v = (i < 40 ? noise.next() : 0.0f) + std::sin(phase) * std::exp(-t * 30.0);
            break;
        case 4:  // two-note chime
            phase += 2.0 * PI * (k < 0.5 ? base : base * 1.5) / static_cast<double>(rate);
            v = std::sin(phase) * (1.0 - 0.6 * k);
            break;
        default:  // hiss (a thruster)
            v = noise.next() * 0.5 * std::sin(PI * k);
            break;
        }
        s[i] = static_cast<float>(0.7 * v);
    }
    return s;
}

// A short jingle: notes rising (complete) or falling (failed).
std::vector<float> jingle_samples(bool rising, long rate) {
    const int notes[4] = {0, 4, 7, 12};
    const size_t per = static_cast<size_t>(rate / 6);
    std::vector<float> s(per * 4);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const size_t note = i / per;
        const int semis = rising ? notes[note] : notes[3 - note] - 5;
        phase += 2.0 * PI * note_hz(semis) / static_cast<double>(rate);
        const double k = static_cast<double>(i % per) / static_cast<double>(per);
        s[i] = static_cast<float>(0.5 * std::sin(phase) * (1.0 - 0.7 * k));
    }
    return s;
}

// A music track: a bass line and an arpeggio over four chords, stereo, length seconds.
std::vector<float> music_samples(int seed, double seconds, long rate) {
    static const int CHORDS[4][4] = {{0, 3, 7, 10}, {-4, 0, 3, 7}, {-7, -3, 0, 5}, {-2, 2, 5, 9}};
    const size_t frames = static_cast<size_t>(seconds * static_cast<double>(rate));
    std::vector<float> s(frames * 2);
    const double beat = 0.25 - 0.02 * (seed % 4);
    const int key = -9 + (seed * 5) % 12;
    double lead_phase = 0.0, bass_phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rate);
        const int step = static_cast<int>(t / beat);
        const int chord = (step / 8 + seed) % 4;
        const int tone = CHORDS[chord][(step * (1 + seed % 3)) % 4];
        const double in_beat = std::fmod(t, beat) / beat;
        lead_phase += 2.0 * PI * note_hz(key + tone + 12) / static_cast<double>(rate);
        bass_phase += 2.0 * PI * note_hz(key + CHORDS[chord][0] - 12) / static_cast<double>(rate);
        const double lead = std::sin(lead_phase) * std::exp(-in_beat * 3.0) * 0.35;
        const double bass = (std::sin(bass_phase) + 0.3 * std::sin(2.0 * bass_phase)) * 0.25;
        // Fade in and out over 20 ms so the loop point does not click.
        const double edge = std::min({1.0, t / 0.02, (seconds - t) / 0.02});
        const double pan = 0.5 + 0.4 * std::sin(2.0 * PI * t / seconds);
        s[i * 2] = static_cast<float>((lead * (1.0 - pan) + bass) * edge);
        s[i * 2 + 1] = static_cast<float>((lead * pan + bass) * edge);
    }
    return s;
}

struct Track {
    const char* file;
    const char* title;  // UTF-8, as Vorbis comments are
};

// The files of the music track table, each with its own tune.
constexpr Track TRACKS[] = {
    {"select.ogg", "\xE3\x82\xBB\xE3\x83\xAC\xE3\x82\xAF\xE3\x83\x88"},  // セレクト
    {"stagetheme1.ogg", "Iron Meadow"},      {"stagetheme2.ogg", "Rust Canyon"},
    {"stagetheme3.ogg", "Cold Foundry"},     {"stagetheme4.ogg", "Glass Harbour"},
    {"stagetheme5.ogg", "Ember Yard"},       {"stagetheme6.ogg", "Slate Ridge"},
    {"stagetheme7.ogg", "Hollow Dock"},      {"stagetheme8.ogg", "Signal Tower"},
    {"stagetheme9.ogg", "Cinder Lane"},      {"stagetheme10.ogg", "Pale Reactor"},
    {"stagetheme11.ogg", "Last Hangar"},     {"stagetheme12.ogg", "Zero Orbit"},
    {"score.ogg", "Tally"},                  {"end_a.ogg", "Homeward"},
    {"mission.ogg", "Briefing"},             {"end_b.ogg", "Quiet Field"},
};

void generate(Starter_set& set) {
    constexpr long EFFECT_RATE = 22050;
    constexpr long MUSIC_RATE = 44100;
    int serial = 0x5E0000;
    for (int id = 0; id < 100; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "se%03d.ogg", id);
        set.add({"trchara", name, encode_ogg(effect_samples(id, EFFECT_RATE), 1, EFFECT_RATE, 0.0f, ++serial, {}),
                 qv::Pack_method::stored, true});
    }
    set.add({"trchara", "complete.ogg", encode_ogg(jingle_samples(true, EFFECT_RATE), 1, EFFECT_RATE, 0.0f, ++serial, {}),
             qv::Pack_method::stored, true});
    set.add({"trchara", "failed.ogg", encode_ogg(jingle_samples(false, EFFECT_RATE), 1, EFFECT_RATE, 0.0f, ++serial, {}),
             qv::Pack_method::stored, true});
    int seed = 0;
    for (const Track& t : TRACKS) {
        std::vector<std::string> comments = {std::string("TITLE=") + t.title, "ARTIST=QUORVANE starter data"};
        set.add({"trchara", t.file, encode_ogg(music_samples(seed++, 3.0, MUSIC_RATE), 2, MUSIC_RATE, -0.1f, ++serial, comments),
                 qv::Pack_method::stored, true});
    }
}

const Starter_unit sound_unit("sound", generate);

} // namespace
