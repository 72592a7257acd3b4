// make_starter_data: writes the small original data set that the programs read
// out of the box, into the folder given (the build's bin folder): the archives
// (such as "trchara"), their loose folders ("trchara_d/") and plain files.
//
// Everything is made from fixed rules by the units of this folder, so every run
// writes the same bytes. A stamp file "starter_data.stamp" marks a finished run.
#include "starter.h"

#include "data/file_io.h"
#include "data/pack_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Unit_entry {
    std::string name;
    Starter_generator generate;
};

std::vector<Unit_entry>& units() {
    static std::vector<Unit_entry> list;
    return list;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (qv::write_file_replacing(path, bytes.data(), bytes.size(), error)) return true;
    std::fprintf(stderr, "make_starter_data: %s\n", error.c_str());
    return false;
}

// Makes every folder on the way to a file (relative path, '/' separated).
bool make_parents(const std::string& folder, const std::string& relative) {
    size_t pos = 0;
    while ((pos = relative.find('/', pos)) != std::string::npos) {
        std::string dir = folder + "/" + relative.substr(0, pos);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror(dir.c_str());
            return false;
        }
        ++pos;
    }
    return true;
}

// Host path of an entry name: '\' between folders becomes '/'.
std::string host_name(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Writes the archive and its loose folder for one archive name.
// An archive named with folders ("map\map00") lies in those folders.
bool write_archive(const std::string& folder, const std::string& archive, const std::vector<const Starter_file*>& files) {
    const std::string archive_path = host_name(archive);
    const std::string loose_folder = folder + "/" + archive_path + "_d";
    if (!make_parents(folder, archive_path)) return false;
    if (mkdir(loose_folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(loose_folder.c_str());
        return false;
    }
    std::vector<qv::Pack_source> sources;
    for (const Starter_file* f : files) {
        if (f->in_archive) {
            sources.push_back({f->name, f->bytes, f->method, f->name});
        } else {
            std::string rel = host_name(f->name);
            if (!make_parents(loose_folder, rel) || !write(loose_folder + "/" + rel, f->bytes)) return false;
        }
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!qv::build_pack_archive(sources, image, error)) {
        std::fprintf(stderr, "make_starter_data: %s: %s\n", archive.c_str(), error.c_str());
        return false;
    }
    return write(folder + "/" + archive_path, image);
}

} // namespace

Starter_unit::Starter_unit(const char* name, Starter_generator generate) { units().push_back({name, generate}); }

std::vector<uint8_t> starter_bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string starter_format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_starter_data OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Unit_entry> list = units();
    std::sort(list.begin(), list.end(), [](const Unit_entry& a, const Unit_entry& b) { return a.name < b.name; });
    Starter_set set;
    for (const Unit_entry& u : list) u.generate(set);

    std::map<std::string, std::vector<const Starter_file*>> archives;
    for (const Starter_file& f : set.files) {
        if (f.archive.empty()) {
            std::string rel = host_name(f.name);
            if (!make_parents(folder, rel) || !write(folder + "/" + rel, f.bytes)) return 1;
        } else {
            archives[f.archive].push_back(&f);
        }
    }
    for (const auto& [name, files] : archives)
        if (!write_archive(folder, name, files)) return 1;
    return write(folder + "/starter_data.stamp", starter_bytes_of("done\n")) ? 0 : 1;
}
