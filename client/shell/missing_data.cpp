#include "client/shell/missing_data.h"

#include "data/pack.h"
#include "platform/os/cp932.h"

std::string missing_data_text(std::string_view archive, std::string_view entry) {
    std::string path;
    const std::string refusal = pack_archive_refusal(archive, &path);
    const std::string file = qv::cp932_to_utf8(entry);
    if (!refusal.empty()) {
        // The archive is there but cannot be used (its loose folder did not stand in).
        return "ゲームデータ " + path + " が壊れているため、" + file + " を読み込めません（" + refusal + "）。";
    }
    const std::string name = qv::cp932_to_utf8(archive);
    if (path.empty())
        return "ゲームデータ " + name + " (フォルダ " + name + "_d) に " + file + " がありません。";
    return "ゲームデータ " + path + " の " + file + " を読み込めません。";
}
