#pragma once
// The starter-data generator's shared pieces. Each format's generator is a unit in
// its own source file that adds files to the set; main writes the set out.
//
// A unit registers itself with a file-scope object:
//     static const Starter_unit models_unit("models", [](Starter_set& set) { ... });
// Units run in name order, so the output does not depend on link order.
#include "data/pack_write.h"

#include <cstdint>
#include <string>
#include <vector>

struct Starter_file {
    std::string archive;        // archive name ("trchara"); empty: a plain file in the output folder
    std::string name;           // entry name (CP932, '\' between folders) or relative path for plain files
    std::vector<uint8_t> bytes;
    qv::Pack_method method = qv::Pack_method::automatic;
    bool in_archive = true;     // false: only in the archive's loose folder "<archive>_d/"
};

struct Starter_set {
    std::vector<Starter_file> files;
    void add(Starter_file f) { files.push_back(std::move(f)); }
};

using Starter_generator = void (*)(Starter_set&);

struct Starter_unit {
    Starter_unit(const char* name, Starter_generator generate);
};

std::vector<uint8_t> starter_bytes_of(const std::string& text);

// printf into a string (one line of a generated text file at a time; 512 bytes at most).
std::string starter_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A point or direction of generated geometry, in double precision (the files get
// fixed decimals, so every run writes the same text).
struct Starter_point {
    double x, y, z;
};
inline Starter_point operator-(Starter_point a, Starter_point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Starter_point cross(Starter_point a, Starter_point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(Starter_point a, Starter_point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The size of the starter machines against the numbers their tables are written in:
// every length of a machine (its models, hit models, skeleton, motions' heights, the
// heights and reach its status files give the game, and its cameras) is multiplied by
// it as the files are written, so the machine stands whole in the character preview's
// fixed frame and the game's hit volumes, lock-on points and cameras still fit it.
inline constexpr double MACHINE_SCALE = 0.8;

// One Ogg Vorbis stream of float samples (interleaved channels, -1..1) at a VBR
// quality, with a fixed stream serial number so every run writes the same bytes;
// empty when the encoder refuses the format (sound_unit.cpp).
std::vector<uint8_t> encode_ogg(const std::vector<float>& samples, int channels, long rate, float quality,
                                int serial, const std::vector<std::string>& comments);
