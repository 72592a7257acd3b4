// vexopack: packs a folder into a VEXOPACK archive.
//
//   vexopack [--store NAME]... [--zlib NAME]... [--all-stored | --all-zlib] FOLDER ARCHIVE
//
// Every regular file below FOLDER becomes an entry named by its path below the
// folder ('\' between folders, CP932), in byte order of the names. By default an
// entry is zlib-compressed when that makes it smaller and stored otherwise;
// --store and --zlib fix the method of one entry (NAME as the path below the
// folder, '/' between folders), --all-stored and --all-zlib of every entry.
#include "data/file_io.h"
#include "data/pack_write.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vexopack [--store NAME]... [--zlib NAME]... [--all-stored | --all-zlib] FOLDER ARCHIVE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, qv::Pack_method> chosen;
    qv::Pack_method all = qv::Pack_method::automatic;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if ((std::strcmp(a, "--store") == 0 || std::strcmp(a, "--zlib") == 0) && i + 1 < argc) {
            chosen[argv[i + 1]] = a[2] == 's' ? qv::Pack_method::stored : qv::Pack_method::zlib;
            ++i;
        } else if (std::strcmp(a, "--all-stored") == 0) {
            all = qv::Pack_method::stored;
        } else if (std::strcmp(a, "--all-zlib") == 0) {
            all = qv::Pack_method::zlib;
        } else if (a[0] == '-' && a[1] == '-') {
            return usage();
        } else {
            positional.emplace_back(a);
        }
    }
    if (positional.size() != 2) return usage();

    std::vector<qv::Pack_source> sources;
    std::string error;
    if (!qv::collect_pack_folder(positional[0], sources, error)) {
        std::fprintf(stderr, "vexopack: %s\n", error.c_str());
        return 1;
    }
    for (qv::Pack_source& s : sources) {
        s.method = all;
        auto it = chosen.find(s.label);
        if (it != chosen.end()) {
            s.method = it->second;
            chosen.erase(it);
        }
    }
    if (!chosen.empty()) {
        std::fprintf(stderr, "vexopack: no file %s below %s\n", chosen.begin()->first.c_str(), positional[0].c_str());
        return 1;
    }
    std::vector<uint8_t> archive;
    if (!qv::build_pack_archive(sources, archive, error) ||
        !qv::write_file_replacing(positional[1], archive.data(), archive.size(), error)) {
        std::fprintf(stderr, "vexopack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
