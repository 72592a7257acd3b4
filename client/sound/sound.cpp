/*
 * Turns Ogg data into mixer buffers and plays them. create_from_ogg decodes a whole file through
 * fill_buffer and then drops the decoder, duplicate makes a second sound from an existing buffer,
 * and the music player uses fill_buffer to prime its streaming buffer. Results come back as codes,
 * and out is assigned only on success.
 */
#include "client/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::audio {

// For 25 the fraction is 0.25, 20 log10 gives -12.04 decibels, and truncation toward zero leaves
// -1204.
int32_t volume_millibels(float percent) {
    double fraction = static_cast<double>(percent) * 0.01;
    // The negated test is true for NaN as well; a plain less-than would let it through to log10.
    if (!(percent >= 0.01f)) fraction = 0.01;  // NaN too
    if (fraction > 1.0) fraction = 1.0;
    return static_cast<int32_t>(std::trunc(20.0 * std::log10(fraction) * 100.0));
}

int CSound::create_from_ogg(const uint8_t* data, size_t size, CSoundManager& manager, std::unique_ptr<CSound>& out) {
    if (!manager.initialized()) return SOUND_NOT_INITIALIZED;
    auto decoder = std::make_unique<Ogg_context>();
    if (!ogg_open_memory(data, size, *decoder)) return SOUND_FAIL;
    const uint32_t align = decoder->format.block_align;
    // Comparing with the number of frames that fit, rather than multiplying first, keeps the
    // 32-bit product below from overflowing.
    if (decoder->total_samples <= 0 ||
        decoder->total_samples > static_cast<int64_t>(MAX_BUFFER_BYTES / align))
        return SOUND_FAIL;
    const uint32_t bytes = static_cast<uint32_t>(decoder->total_samples) * align;
    auto sound = std::make_unique<CSound>();
    sound->buffer = manager.mixer().create_buffer(decoder->format, bytes);
    if (!sound->buffer) return SOUND_FAIL;
    sound->buffer_bytes = bytes;
    sound->decoder = std::move(decoder);
    const int filled = sound->fill_buffer(false);
    sound->decoder.reset();
    if (filled != SOUND_OK) return filled;
    out = std::move(sound);
    return SOUND_OK;
}

int CSound::duplicate(const CSound& sound, CSoundManager& manager, std::unique_ptr<CSound>& out) {
    if (!manager.initialized()) return SOUND_NOT_INITIALIZED;
    if (!sound.buffer) return SOUND_INVALID_ARG;
    auto copy = std::make_unique<CSound>();
    copy->buffer = sound.buffer->duplicate();
    out = std::move(copy);
    return SOUND_OK;
}

int CSound::fill_buffer(bool loop) {
    if (!buffer || !decoder) return SOUND_INVALID_ARG;
    std::vector<uint8_t> pcm(buffer->size());
    ogg_seek_sample(*decoder, 0);
    const Ogg_fill_result r = ogg_fill(*decoder, pcm.data(), static_cast<uint32_t>(pcm.size()), loop);
    // A stream that breaks, or decodes to nothing, is no sound: the buffer holds silence.
    const bool failed = r.error || r.bytes == 0;
    if (failed) std::fill(pcm.begin(), pcm.end(), 0);
    // Written on failure too, so the buffer doesn't keep old audio.
    buffer->write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
    return failed ? SOUND_FAIL : SOUND_OK;
}

int CSound::play(bool looping) {
    if (!buffer) return SOUND_INVALID_ARG;
    buffer->play(looping);
    return SOUND_OK;
}

void CSound::set_volume(float percent) {
    if (buffer) buffer->set_volume(volume_millibels(percent));
}

} // namespace qv::audio
