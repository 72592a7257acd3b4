// make_starter_data: writes the small original data set that the programs read
// out of the box, into the folder given (the build's bin folder):
//
//   trchara        the character archive (stored and zlib entries)
//   trchara_d/     its loose-file folder, with files the archive does not hold
//
// Everything is made here from fixed rules, so every run writes the same bytes.
// Later formats add their generators to starter_files().
#include "data/file_io.h"
#include "data/pack_write.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Starter_file {
    std::string name;           // entry name (CP932, '\' between folders)
    std::vector<uint8_t> bytes;
    qv::Pack_method method = qv::Pack_method::automatic;
    bool in_archive = true;     // false: only in the loose folder
};

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A text-block file that names the data set; CP932 text included.
std::string starter_text() {
    return "QUORVANE starter data\r\n"
           "; made by make_starter_data\r\n"
           "Starter {\r\n"
           "\tname = \"\x83\x58\x83\x5E\x81\x5B\x83\x5E\x81\x5B\"\r\n"  // スターター
           "\tversion 1\r\n"
           "\tscale 1.0 1.0 1.0\r\n"
           "}\r\n"
           "Eof\r\n";
}

// A second text, kept stored so that the archive holds both methods of text.
std::string readme_text() {
    return "This archive was written by make_starter_data.\r\n"
           "Entries: starter.txt, readme.txt, pattern.bin, noise.bin.\r\n"
           "The folder trchara_d holds loose files that the archive lacks.\r\n";
}

// A loose-only text-block file.
std::string loose_text() {
    return "QUORVANE loose file\r\n"
           "Loose {\r\n"
           "\tfrom_folder 1\r\n"
           "}\r\n";
}

// A repeating ramp: compresses well, so it goes in as zlib.
std::vector<uint8_t> pattern_bytes() {
    std::vector<uint8_t> b(4096);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7) ^ (i >> 4));
    return b;
}

// Xorshift noise: does not compress, so it goes in stored.
std::vector<uint8_t> noise_bytes() {
    std::vector<uint8_t> b(1024);
    uint32_t x = 0x51ED2701u;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

std::vector<Starter_file> starter_files() {
    return {
        {"starter.txt", bytes_of(starter_text()), qv::Pack_method::zlib, true},
        {"readme.txt", bytes_of(readme_text()), qv::Pack_method::stored, true},
        {"pattern.bin", pattern_bytes(), qv::Pack_method::automatic, true},
        {"noise.bin", noise_bytes(), qv::Pack_method::automatic, true},
        {"loose_only.txt", bytes_of(loose_text()), qv::Pack_method::automatic, false},
    };
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (qv::write_file_replacing(path, bytes.data(), bytes.size(), error)) return true;
    std::fprintf(stderr, "make_starter_data: %s\n", error.c_str());
    return false;
}

// Writes the archive and its loose folder for one archive name.
bool write_archive(const std::string& folder, const std::string& archive, const std::vector<Starter_file>& files) {
    const std::string loose_folder = folder + "/" + archive + "_d";
    if (mkdir(loose_folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(loose_folder.c_str());
        return false;
    }
    std::vector<qv::Pack_source> sources;
    for (const Starter_file& f : files) {
        if (f.in_archive) {
            sources.push_back({f.name, f.bytes, f.method, f.name});
        } else if (!write(loose_folder + "/" + f.name, f.bytes)) {
            return false;
        }
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!qv::build_pack_archive(sources, image, error)) {
        std::fprintf(stderr, "make_starter_data: %s: %s\n", archive.c_str(), error.c_str());
        return false;
    }
    return write(folder + "/" + archive, image);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_starter_data OUTPUT_FOLDER\n");
        return 2;
    }
    return write_archive(argv[1], "trchara", starter_files()) ? 0 : 1;
}
