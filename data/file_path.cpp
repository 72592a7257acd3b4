/*
 * Turns a file name found in data into a file that exists on disk, in two stages. The first works
 * on text alone: it splits the raw CP932 bytes into parts, refuses unsuitable ones and converts
 * the rest to UTF-8. The second asks the file system, walking folder by folder when the exact name
 * is absent. Each output string is written only on success, so a failed call leaves the caller's
 * value as it was.
 */
#include "data/file_path.h"

#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace qv {

namespace {

bool refuse(std::string_view data_path, const char* why) {
    console_printf("data path refused (%s): %s\n", why, cp932_to_utf8(data_path).c_str());
    return false;
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// Only A to Z are folded, so the bytes of other UTF-8 characters must match exactly. Both strings
// have to end together; a mere prefix does not match.
bool ascii_iequal(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return a[i] == '\0' && i == b.size();
}

bool stat_is(const std::string& path, mode_t type) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

} // namespace

bool data_path_to_host(std::string_view data_path, std::string& host_path) {
    if (data_path.empty()) return refuse(data_path, "empty");
    // The raw byte can be tested before any decoding, because a CP932 trail byte is never as low
    // as ':' (0x3A).
    if (data_path.size() >= 2 && data_path[1] == ':') return refuse(data_path, "absolute");
    std::vector<std::string_view> parts;
    size_t start = 0;
    size_t i = 0;
    auto end_part = [&](size_t at) {
        if (at > start) parts.push_back(data_path.substr(start, at - start));
        start = at + 1;
    };
    while (i < data_path.size()) {
        const auto b = static_cast<uint8_t>(data_path[i]);
        if (b == 0) return refuse(data_path, "NUL byte");
        // Has to come before the separator test: in the pair 0x83 0x5C the second byte equals '\'
        // and would otherwise split one character into two parts.
        if (cp932_is_lead(b)) {
            if (i + 1 >= data_path.size()) return refuse(data_path, "cut CP932 character");
            i += 2;  // the trail byte belongs to the character, whatever its value
            continue;
        }
        if (b == '\\' || b == '/') {
            if (i == 0) return refuse(data_path, "absolute");
            end_part(i);
        }
        ++i;
    }
    // The last part has no separator behind it; after a trailing one, as in "a\", this adds
    // nothing.
    end_part(data_path.size());

    std::string out;
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") return refuse(data_path, "\"..\"");
        if (!out.empty()) out += '/';
        if (is_ascii(part)) {
            out.append(part);
            continue;
        }
        // The lossy conversion marks each byte it cannot convert with '?': more
        // '?' out than in means the text was not valid CP932.
        std::string utf8 = cp932_to_utf8(part);
        if (std::count(utf8.begin(), utf8.end(), '?') != std::count(part.begin(), part.end(), '?')) {
            return refuse(data_path, "not CP932");
        }
        out += utf8;
    }
    // Reached by paths such as ".\." whose parts were all dropped.
    if (out.empty()) return refuse(data_path, "empty");
    host_path = std::move(out);
    return true;
}

bool find_host_file(const std::string& host_path, std::string& found) {
    if (stat_is(host_path, S_IFREG)) {
        found = host_path;
        return true;
    }
    // Walk the parts, matching each without regard to case.
    std::string dir;  // the folder found so far, "" for the working folder
    size_t start = 0;
    while (start <= host_path.size()) {
        size_t slash = host_path.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string part = host_path.substr(start, last ? std::string::npos : slash - start);
        const std::string prefix = dir.empty() ? std::string() : dir + "/";
        // A folder carrying the wanted file name is passed over, as is a file where a folder is
        // needed.
        const mode_t want = last ? S_IFREG : S_IFDIR;
        std::string match;
        if (stat_is(prefix + part, want)) {
            match = part;
        } else {
            DIR* d = opendir(dir.empty() ? "." : dir.c_str());
            if (!d) return false;
            std::vector<std::string> candidates;
            while (dirent* e = readdir(d)) {
                if (ascii_iequal(e->d_name, part)) candidates.emplace_back(e->d_name);
            }
            closedir(d);
            // readdir promises no order; sorting makes the choice independent of it.
            std::sort(candidates.begin(), candidates.end());
            for (const auto& c : candidates) {
                if (stat_is(prefix + c, want)) {
                    match = c;
                    break;
                }
            }
            if (match.empty()) return false;
        }
        // The match is final: the walk does not come back to try another spelling of this folder
        // when a later part is missing.
        dir = prefix + match;
        if (last) break;
        start = slash + 1;
    }
    found = dir;
    return true;
}

bool resolve_data_file(std::string_view data_path, std::string& found) {
    std::string host;
    return data_path_to_host(data_path, host) && find_host_file(host, found);
}

} // namespace qv
