/*
 * Plays one music track at a time by refilling a looping two-segment buffer while it sounds.
 * bgm_play_file loads and opens the data, rewinds, sets the volume and starts; after that
 * stream_thread, or a caller of service, runs update to overwrite the segment the play cursor has
 * left. The stream lock covers the decoder and segment state shared with that thread. stream_
 * itself is replaced or deleted only while the thread is not running.
 */
#include "client/sound/music.h"

#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace qv::audio {

// Detects a crossing from the cursor position alone, so it must run more often than once per
// segment. With segments of 88200 bytes, cursor 88200 passes watermark 88199 and bytes 0 to 88199
// are rewritten; once the cursor wraps below 88200, the second segment is.
int CStreamingSound::update() {
    if (!decoder || !buffer || segment_size == 0) return SOUND_OK;
    const uint32_t cursor = buffer->current_position();
    if (current_segment == 0) {
        if (cursor <= watermark) return SOUND_OK;
        current_segment = 1;
        watermark = 2 * segment_size - 1;
    } else {
        if (cursor >= segment_size) return SOUND_OK;
        current_segment = 0;
        watermark = segment_size - 1;
    }
    // Starts as zeros, so a finished stream writes silence over old audio that the looping buffer
    // would otherwise repeat.
    std::vector<uint8_t> segment(segment_size, 0);
    if (!finished.load()) {
        const Ogg_fill_result r = ogg_fill(*decoder, segment.data(), segment_size, loop.load() != 0);
        if (r.ended) finished = 1;
        if (r.error) std::memset(segment.data(), 0, segment.size());  // no broken audio
    }
    buffer->write(write_offset, segment.data(), segment_size);
    write_offset = (write_offset + segment_size) % (segment_size * segment_count);
    return SOUND_OK;
}

// Leaves the old audio in the buffer, so a caller that wants to play again has to fill it
// afterwards, as bgm_rewind does.
int CStreamingSound::reset() {
    watermark = segment_size - 1;
    current_segment = 0;
    write_offset = 0;
    finished = 0;
    if (decoder) ogg_seek_sample(*decoder, 0);
    if (buffer) buffer->set_current_position(0);
    return SOUND_OK;
}

Music_player::Music_player(CSoundManager& manager, bool start_threads)
    : manager_(manager), start_threads_(start_threads) {}

Music_player::~Music_player() { bgm_free_buffer(); }

bool Music_player::bgm_play_file(std::string_view pack, std::string_view file, float volume, bool loop) {
    if (track_prepared) {
        if (stream_state) bgm_stop_thread();
        stream_state = STREAM_NONE;
        track_prepared = 0;
    }
    track_prepared = bgm_load_from_pack(pack, file) ? 1 : 0;
    if (!track_prepared) return false;
    loop_byte = loop ? 1 : 0;
    bgm_rewind();
    bgm_set_volume(volume);
    if (stream_state) {
        bgm_start();
        // Turns STREAM_LOADED, 16, into STREAM_STARTED, 17; both contain bit 16, so the test in
        // bgm_load_from_pack matches either.
        ++stream_state;
    }
    return true;
}

bool Music_player::bgm_load_from_pack(std::string_view pack, std::string_view file) {
    // The title belongs to the track being loaded: one that cannot be read or played
    // has none, so it never shows the title of the track before it.
    std::memset(title_, 0, sizeof title_);
    if (stream_state & STREAM_LOADED) {
        bgm_stop_thread();
        bgm_free_buffer();
        stream_state = STREAM_NONE;
    }
    // Needed even when the state byte is clear: bgm_stop resets that byte but keeps the stream and
    // its data.
    bgm_free_buffer();
    qv::console_printf("%.*s %.*s %x\n", static_cast<int>(pack.size()), pack.data(), static_cast<int>(file.size()),
                       file.data(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(&music_data_)));
    if (!pack_registry().load(pack, file, music_data_) || !music_data_.data) {
        music_data_.release();
        stream_state = STREAM_NONE;
        return false;
    }
    if (!bgm_open(music_data_.data, music_data_.size)) {
        qv::console_printf("music %.*s: not a playable Ogg Vorbis file\n", static_cast<int>(file.size()), file.data());
        bgm_free_buffer();
        stream_state = STREAM_NONE;
        return false;
    }
    stream_state = STREAM_LOADED;
    return true;
}

bool Music_player::bgm_open(const uint8_t* data, size_t size) {
    bgm_close();
    std::memset(title_, 0, sizeof title_);
    {
        Ogg_context probe;
        if (!ogg_open_memory(data, size, probe)) return false;
        // A stream whose start decodes to nothing has no audio: it would only ever
        // stream silence, so it is no track. (The total length cannot tell: a cut
        // file reports 0 and still plays what it has.)
        uint8_t start[4096];
        uint32_t got = 0;
        ogg_decode(probe, start, sizeof start, got);
        if (got == 0) return false;
        // Comments are UTF-8; the title is shown as CP932. Bytes that are not UTF-8
        // are taken as CP932 already.
        const std::string title = ogg_title_from_comments(ogg_read_comments(probe), 255);
        std::string cp932;
        if (!qv::utf8_to_cp932(title, cp932)) cp932 = title;
        qv::cp932_copy_field(title_, sizeof title_, cp932);
    }
    if (!create_streaming_sound(data, size)) return false;
    if (start_threads_) {
        {
            // An earlier bgm_close may have left quit_ true, which would make the new thread leave
            // its loop at once.
            std::lock_guard<std::mutex> g(stream_lock_);
            quit_ = false;
        }
        thread_ = std::thread([this] { stream_thread(); });
    }
    return true;
}

bool Music_player::create_streaming_sound(const uint8_t* data, size_t size) {
    if (!manager_.initialized()) return false;
    auto decoder = std::make_unique<Ogg_context>();
    if (!ogg_open_memory(data, size, *decoder)) return false;
    // With 4-byte frames at 11025 Hz, half a second is 44100 / 2 = 22050 bytes, rounded down to
    // 5512 frames or 22048 bytes, so that no write splits a frame.
    const uint32_t align = decoder->format.block_align;
    // Half a second in whole frames; the format check keeps it well above zero.
    const uint32_t segment = align * decoder->format.samples_per_sec / 2 / align * align;
    auto stream = std::make_unique<CStreamingSound>();
    stream->buffer = manager_.mixer().create_buffer(decoder->format, segment * 2);
    if (!stream->buffer) return false;
    stream->buffer_bytes = segment * 2;
    stream->decoder = std::move(decoder);
    stream->segment_size = segment;
    stream->segment_count = 2;
    stream->current_segment = 0;
    stream->watermark = segment - 1;
    stream->write_offset = 0;
    stream->finished = 0;
    stream_ = std::move(stream);
    return true;
}

void Music_player::stream_thread() {
    std::unique_lock<std::mutex> lock(stream_lock_);
    while (!quit_) {
        // The lock is free while waiting, so the main thread never waits a whole period.
        stream_event_.wait_for(lock, std::chrono::milliseconds(STREAM_SERVICE_MS), [this] { return quit_; });
        if (quit_) break;
        if (stream_) stream_->update();
    }
}

void Music_player::service() {
    std::lock_guard<std::mutex> g(stream_lock_);
    if (stream_) stream_->update();
}

void Music_player::bgm_rewind() {
    if (!stream_) return;
    std::lock_guard<std::mutex> g(stream_lock_);
    stream_->reset();
    // Fills both segments from sample 0, which leaves the decoder just past the buffer's last
    // byte; the next update then writes the audio that follows at offset 0.
    stream_->fill_buffer(true);
}

void Music_player::bgm_set_volume(float percent) {
    volume_ = percent;
    if (stream_) stream_->set_volume(percent);
}

bool Music_player::bgm_start() {
    if (!stream_) return false;
    std::lock_guard<std::mutex> g(stream_lock_);
    stream_->finished = 0;
    stream_->set_volume(volume_);
    // A buffer already playing is left alone, since a refill from sample 0 would put the decoder
    // out of step with the cursor.
    if (!stream_->buffer->playing()) stream_->fill_buffer(true);
    stream_->loop = loop_byte != 0 ? 1 : 0;
    return stream_->play(true) == SOUND_OK;
}

// Sets only the atomic flag, without the lock. Audio already decoded, up to about a second, still
// sounds until update has replaced it with zeros.
void Music_player::bgm_stop_thread() {
    if (stream_) stream_->finished = 1;
}

void Music_player::bgm_stop() {
    if (!stream_state) return;
    bgm_stop_thread();
    stream_state = STREAM_NONE;
}

void Music_player::bgm_close() {
    if (thread_.joinable()) {
        {
            // The flag changes under the lock so the waiting thread can't miss it. The lock is
            // released before join, because the thread needs it to wake and leave its loop.
            std::lock_guard<std::mutex> g(stream_lock_);
            quit_ = true;
        }
        stream_event_.notify_all();
        thread_.join();
    }
    if (stream_ && stream_->buffer && stream_->buffer->playing()) {
        stream_->buffer->stop();
        stream_->reset();
    }
    stream_.reset();
}

void Music_player::bgm_free_buffer() {
    // Closing comes first: the decoder reads music_data_ in place until the stream is deleted.
    bgm_close();
    music_data_.release();
}

} // namespace qv::audio
