// The archive's first entries: text-block files stored and compressed, binary
// files that do and do not compress, and a file found only in the loose folder.
#include "starter.h"

namespace {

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

void generate(Starter_set& set) {
    set.add({"trchara", "starter.txt", starter_bytes_of(starter_text()), qv::Pack_method::zlib, true});
    set.add({"trchara", "readme.txt", starter_bytes_of(readme_text()), qv::Pack_method::stored, true});
    set.add({"trchara", "pattern.bin", pattern_bytes(), qv::Pack_method::automatic, true});
    set.add({"trchara", "noise.bin", noise_bytes(), qv::Pack_method::automatic, true});
    set.add({"trchara", "loose_only.txt", starter_bytes_of(loose_text()), qv::Pack_method::automatic, false});
}

const Starter_unit base_unit("00_base", generate);

} // namespace
