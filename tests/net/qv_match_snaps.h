#pragma once
// The records qv_match rebuilds playing a replay file (a match log or a client's
// saved replay): the snap of frames 1, 2, ... in order.
#include <cstdio>
#include <string>
#include <vector>

namespace net_test {

#ifdef QV_MATCH_TOOL
// False when the tool failed or printed its frames out of order.
inline bool played_snaps(const std::string& file, std::vector<uint64_t>& snaps) {
    snaps.clear();
    std::string command = QV_MATCH_TOOL;
    command.append(" --play ").append(file).append(" --hash-every 1");
    std::FILE* tool = ::popen(command.c_str(), "r");
    if (!tool) return false;
    bool in_order = true;
    char line[256];
    while (std::fgets(line, sizeof line, tool)) {
        long long frame = 0;
        unsigned long long snap = 0;
        if (std::sscanf(line, "frame %lld snap %llx", &frame, &snap) != 2) continue;
        in_order = in_order && frame == static_cast<long long>(snaps.size()) + 1;
        snaps.push_back(snap);
    }
    return ::pclose(tool) == 0 && in_order;
}
#endif

} // namespace net_test
