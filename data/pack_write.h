#pragma once
// Writing VEXOPACK archives: used by our tools (the packer and the starter-data
// generator) and by tests. Neither program writes archives.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class Pack_method {
    automatic,  // zlib when that makes the entry smaller, else stored
    stored,
    zlib,
};

struct Pack_source {
    std::string name;           // entry name as stored: CP932, '\' between folders, at most 31 bytes
    std::vector<uint8_t> bytes;
    Pack_method method = Pack_method::automatic;
    std::string label;          // how tools and messages name the source (UTF-8, '/' between folders)
};

// Builds the archive image: header, directory in the order given, then each
// entry's data in the same order. False, with error set, when a name is empty
// or too long or the archive would not fit the format's 32-bit offsets.
bool build_pack_archive(const std::vector<Pack_source>& sources, std::vector<uint8_t>& archive, std::string& error);

// Reads every regular file below folder as a source (method automatic), sorted
// by entry name byte for byte. Entry names are the paths below folder with '\'
// separators, converted from UTF-8 to CP932.
bool collect_pack_folder(const std::string& folder, std::vector<Pack_source>& sources, std::string& error);

} // namespace qv
