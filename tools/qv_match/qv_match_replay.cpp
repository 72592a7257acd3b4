/*
 * Saves recorded frames as a replay file, and reads and plays such a file back. Reading fills the
 * _REPLAY that playback then steps through, so it has to succeed first. Playback rebuilds records
 * frame by frame into one reused object and prints their hash. Results go to stdout, failures to
 * stderr.
 */
#include "tools/qv_match/qv_match_replay.h"

#include "game/replay/replay_match.h"
#include "tools/qv_match/qv_match_kinds.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

bool qv_match_save_recording(Replay_recording& recording, const std::string& folder) {
    std::string path;
    if (!replay_save(recording.replay(), folder, &path)) {
        std::fprintf(stderr, "qv_match: the replay could not be saved in %s/%s\n", folder.c_str(), REPLAY_FOLDER);
        return false;
    }
    // With an error_code a failed size query doesn't throw; the line then shows bytes=0.
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(path, ec);
    // Widened before multiplying, so the product is computed in 64 bits.
    const uint64_t raw = uint64_t{static_cast<uint32_t>(recording.frames())} * (sizeof(_FRAMESTATUS) + sizeof(_SNAPSHOT));
    std::printf("replay %s frames=%d bytes=%ju record_bytes=%" PRIu64 "\n", path.c_str(), recording.frames(),
                ec ? uintmax_t{0} : bytes, raw);
    return true;
}

bool qv_match_read_replay(const std::string& file, _REPLAY& replay) {
    std::string why;
    const int code = replay_read_file(file, replay, &why);
    if (code == REPLAY_READ_OK) {
        // A table that names players its records do not hold is refused before anything loads.
        if (replay_table_matches_records(replay, why)) return true;
        std::fprintf(stderr, "qv_match: %s refused: %s\n", file.c_str(), why.c_str());
        return false;
    }
    std::fprintf(stderr, "qv_match: %s refused (code 0x%02X): %s\n", file.c_str(), static_cast<unsigned>(code),
                 why.c_str());
    return false;
}

int qv_match_play(_MATCH& match, _REPLAY& replay, const std::string& file, int64_t hash_every, int64_t max_frames) {
    std::string why;
    Replay_playback playback;
    if (!playback.start(match, replay, why)) {
        std::fprintf(stderr, "qv_match: %s cannot be played: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    // A max_frames of 0 or less plays nothing and still returns 0.
    const int64_t last = std::min<int64_t>(playback.frames(), max_frames);
    Replay_frame_records rebuilt;
    int64_t frame = 0;
    // The limit is tested first, so no frame past last is played.
    while (frame < last && playback.play_frame(&rebuilt)) {
        ++frame;
        // hash_every is a divisor and must not be 0. With hash_every 60 and last 150, frames 60,
        // 120 and 150 are printed.
        if (frame % hash_every == 0 || frame == last)
            std::printf("frame %" PRId64 " snap %016" PRIx64 "\n", frame, rebuilt.hash());
    }
    std::printf("%s\n", qv_match_kinds_line(match).c_str());
    std::printf("played frames=%" PRId64 " of %d\n", frame, playback.frames());
    // Only a failed play_frame leaves frame below last; stopping at max_frames counts as success.
    if (frame < last) {
        if (!playback.refusal().empty())
            std::fprintf(stderr, "qv_match: %s refused: %s\n", file.c_str(), playback.refusal().c_str());
        else
            std::fprintf(stderr, "qv_match: %s: frame %" PRId64 " could not be read\n", file.c_str(), frame + 1);
        return 1;
    }
    return 0;
}
