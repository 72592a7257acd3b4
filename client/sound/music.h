#pragma once
// Music: one track at a time, read whole into memory from an archive and decoded
// in half-second segments into a two-segment looping buffer by the streaming
// thread, which services the buffer about every 50 ms.
#include "data/pack.h"
#include "client/sound/sound.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>

namespace qv::audio {

// Stream state byte of the music-track holder.
enum : uint8_t {
    STREAM_NONE = 0,
    STREAM_LOADED = 16,
    STREAM_STARTED = 17,
};

constexpr uint32_t STREAM_SERVICE_MS = 50;
constexpr size_t MUSIC_TITLE_SIZE = 64;

// The streaming sound: a buffer of two segments played looping while the segment
// that has just been played is decoded again.
class CStreamingSound final : public CSound {
public:
    std::atomic<int32_t> loop{1};        // at the end of the stream decoding goes on from sample 0
    uint32_t segment_size = 0;           // bytes of half a second, whole frames
    uint32_t write_offset = 0;           // where the next segment goes (0 or one segment)
    uint32_t watermark = 0;              // the play cursor must pass it before the next write
    uint32_t segment_count = 2;
    uint32_t current_segment = 0;
    std::atomic<int32_t> finished{0};    // 1: the stream ended or was stopped; segments are silence

    // One service step: writes the segment the play cursor has left, if any.
    int update();
    // Back to the start: cursor, segments and decoder at 0, not finished.
    int reset();
};

// The music globals: the streaming sound, the track's data, the streaming thread
// and its lock, the stored volume, the title and the loop byte; and the music
// state (the prepared flag and the holder's stream state byte).
class Music_player {
public:
    // With start_threads false no streaming thread is started: tests call service().
    explicit Music_player(CSoundManager& manager, bool start_threads = true);
    ~Music_player();
    Music_player(const Music_player&) = delete;
    Music_player& operator=(const Music_player&) = delete;

    // Loads a track from an archive and starts it; false when it cannot be loaded.
    bool bgm_play_file(std::string_view pack, std::string_view file, float volume, bool loop);
    // Reads a track into the music data and opens it: state STREAM_LOADED, true; on
    // failure (file missing or not playable) state STREAM_NONE and false.
    bool bgm_load_from_pack(std::string_view pack, std::string_view file);
    // Opens a track held in memory (the data must stay alive while it plays): reads
    // its title, makes the streaming sound and starts the streaming thread. False
    // when no streaming sound could be made.
    bool bgm_open(const uint8_t* data, size_t size);
    // Back to the first sample with the whole buffer filled.
    void bgm_rewind();
    // Stores the volume and applies it to the stream when there is one.
    void bgm_set_volume(float percent);
    bool bgm_start();
    // The next segments are silence; the thread and buffer keep running.
    void bgm_stop_thread();
    // bgm_stop_thread when the stream is started or loaded, then state STREAM_NONE.
    void bgm_stop();
    // Ends and joins the streaming thread and deletes the streaming sound.
    void bgm_close();
    // bgm_close, then releases the track's data.
    void bgm_free_buffer();

    // One service step of the stream under the stream lock (what the thread runs).
    void service();

    bool stream_exists() const { return stream_ != nullptr; }
    CStreamingSound* stream() { return stream_.get(); }
    bool thread_running() const { return thread_.joinable(); }
    // The title of the loaded track (CP932, zero-terminated, 64 bytes).
    const char* title() const { return title_; }
    float stored_volume() const { return volume_; }

    uint8_t track_prepared = 0;
    uint8_t stream_state = STREAM_NONE;
    uint8_t loop_byte = 1;

private:
    bool create_streaming_sound(const uint8_t* data, size_t size);
    void stream_thread();

    CSoundManager& manager_;
    bool start_threads_;
    std::unique_ptr<CStreamingSound> stream_;
    Pack_data music_data_;
    std::thread thread_;
    std::mutex stream_lock_;               // the decoder and the segment state
    std::condition_variable stream_event_;
    bool quit_ = false;                    // guarded by stream_lock_
    float volume_ = 100.0f;
    char title_[MUSIC_TITLE_SIZE] = {};
};

} // namespace qv::audio
