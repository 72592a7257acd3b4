/*
 * Mixes 16-bit PCM voices into one stereo stream. Each Sound_buffer joins the list in the shared
 * Mixer_core when constructed and leaves it when destroyed; Mixer::mix walks that list, lets the
 * playing voices add resampled, scaled samples to a float accumulator, and converts the sum to 16
 * bits. The mutex in Mixer_core guards the list, the voices' play state and the PCM, so control
 * calls and mixing on another thread exclude each other. It is not recursive: code that holds it
 * must not call a method that locks.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::audio {

struct Pcm_data {
    std::vector<int16_t> samples;  // frames x channels, interleaved
};

// Shared by the mixer and its buffers, so the lock and list last as long as the longest-lived of
// them.
struct Mixer_core {
    mutable std::mutex lock;
    std::vector<Sound_buffer*> voices;
    // Kept between mixes so that a steady block size reuses its storage.
    std::vector<float> scratch;
};

namespace {

constexpr uint64_t ONE = uint64_t{1} << 32;

// Source frames per output frame in 32.32: 22050 Hz gives 0x80000000, half a frame. Widening
// before the shift keeps the high bits.
uint64_t step_for(uint32_t hz) { return (static_cast<uint64_t>(hz) << 32) / MIX_RATE; }

} // namespace

float gain_of_millibels(int32_t mb) {
    // The bottom of the range is true silence, not the 0.00001 the formula would give.
    if (mb <= VOLUME_MIN) return 0.0f;
    if (mb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(mb) / 2000.0));
}

void pan_gains(int32_t pan, float& left, float& right) {
    pan = std::clamp(pan, PAN_LEFT, PAN_RIGHT);
    // A pan of 600 leaves the right at 1 and lowers the left to 10^-0.3, about 0.5.
    left = pan > 0 ? gain_of_millibels(-pan) : 1.0f;
    right = pan < 0 ? gain_of_millibels(pan) : 1.0f;
}

Sound_buffer::Sound_buffer(std::shared_ptr<Mixer_core> core, std::shared_ptr<Pcm_data> pcm, const Wave_format& format,
                           uint32_t size)
    : core_(std::move(core)), pcm_(std::move(pcm)), format_(format), size_(size),
      frames_(size / format.block_align), step_(step_for(format.samples_per_sec)) {
    std::lock_guard<std::mutex> g(core_->lock);
    core_->voices.push_back(this);
}

Sound_buffer::~Sound_buffer() {
    std::lock_guard<std::mutex> g(core_->lock);
    auto& v = core_->voices;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Sound_buffer::write(uint32_t offset, const uint8_t* bytes, uint32_t length) {
    if (!bytes || offset >= size_) return;
    // offset is below size_ here, so the subtraction cannot wrap.
    length = std::min(length, size_ - offset);
    std::lock_guard<std::mutex> g(core_->lock);
    std::memcpy(reinterpret_cast<uint8_t*>(pcm_->samples.data()) + offset, bytes, length);
}

void Sound_buffer::read(uint32_t offset, uint8_t* bytes, uint32_t length) const {
    if (!bytes || offset >= size_) return;
    length = std::min(length, size_ - offset);
    std::lock_guard<std::mutex> g(core_->lock);
    std::memcpy(bytes, reinterpret_cast<const uint8_t*>(pcm_->samples.data()) + offset, length);
}

// Folds volume and pan into two ready factors, so mixing does no pow per sample. Called with the
// lock held.
void Sound_buffer::update_gains() {
    const float g = gain_of_millibels(volume_);
    float l, r;
    pan_gains(pan_, l, r);
    gain_left_ = g * l;
    gain_right_ = g * r;
}

void Sound_buffer::set_volume(int32_t millibels) {
    std::lock_guard<std::mutex> g(core_->lock);
    volume_ = std::clamp(millibels, VOLUME_MIN, VOLUME_MAX);
    update_gains();
}

void Sound_buffer::set_pan(int32_t pan) {
    std::lock_guard<std::mutex> g(core_->lock);
    pan_ = std::clamp(pan, PAN_LEFT, PAN_RIGHT);
    update_gains();
}

void Sound_buffer::set_frequency(uint32_t hz) {
    // Must come before the clamp, which would turn 0 into 4000 Hz.
    if (hz == 0) hz = format_.samples_per_sec;
    hz = std::clamp(hz, PCM_MIN_RATE / 2, PCM_MAX_RATE);
    std::lock_guard<std::mutex> g(core_->lock);
    step_ = step_for(hz);
}

int32_t Sound_buffer::volume() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return volume_;
}

int32_t Sound_buffer::pan() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return pan_;
}

// Does not rewind: a stopped voice goes on from where it was, while one that ran out starts over,
// because mix_into has set its cursor to 0.
void Sound_buffer::play(bool looping) {
    std::lock_guard<std::mutex> g(core_->lock);
    if (frames_ == 0) return;
    playing_ = true;
    looping_ = looping;
}

void Sound_buffer::stop() {
    std::lock_guard<std::mutex> g(core_->lock);
    playing_ = false;
}

bool Sound_buffer::playing() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return playing_;
}

bool Sound_buffer::looping() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return looping_;
}

uint32_t Sound_buffer::current_position() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return static_cast<uint32_t>(cursor_ >> 32) * format_.block_align;
}

void Sound_buffer::set_current_position(uint32_t bytes) {
    std::lock_guard<std::mutex> g(core_->lock);
    // Rounds down to a whole frame: byte 7 with 4-byte frames is frame 1.
    const uint32_t frame = std::min(bytes / format_.block_align, frames_);
    cursor_ = static_cast<uint64_t>(frame) << 32;
}

std::unique_ptr<Sound_buffer> Sound_buffer::duplicate() const {
    // Constructed before the lock is taken, because the constructor locks the same mutex and would
    // deadlock.
    std::unique_ptr<Sound_buffer> copy(new Sound_buffer(core_, pcm_, format_, size_));
    std::lock_guard<std::mutex> g(core_->lock);
    copy->volume_ = volume_;
    copy->pan_ = pan_;
    copy->step_ = step_;
    copy->update_gains();
    return copy;
}

// Adds this voice into out (stereo float frames), resampled linearly to the output
// rate. Called with the mixer's lock held.
void Sound_buffer::mix_into(float* out, uint32_t frames) {
    if (!playing_ || frames_ == 0) return;
    const int16_t* s = pcm_->samples.data();
    const uint64_t end = static_cast<uint64_t>(frames_) << 32;
    const bool stereo = format_.channels == 2;
    for (uint32_t i = 0; i < frames; ++i) {
        // Tested before each output frame, so a voice that ends exactly with a block counts as
        // playing until the next mix.
        if (cursor_ >= end) {
            if (!looping_) {
                playing_ = false;
                cursor_ = 0;
                return;
            }
            // The remainder, not 0, keeps the overshoot and fraction, so loops stay in time even
            // when a step is longer than the buffer.
            cursor_ %= end;
        }
        const uint32_t at = static_cast<uint32_t>(cursor_ >> 32);
        const float frac = static_cast<float>(cursor_ & (ONE - 1)) / static_cast<float>(ONE);
        // The last frame blends into the first when looping, and otherwise holds its own value.
        const uint32_t next = at + 1 < frames_ ? at + 1 : (looping_ ? 0 : at);
        float l, r;
        if (stereo) {
            l = s[at * 2] + (s[next * 2] - s[at * 2]) * frac;
            r = s[at * 2 + 1] + (s[next * 2 + 1] - s[at * 2 + 1]) * frac;
        } else {
            l = r = s[at] + (s[next] - s[at]) * frac;
        }
        out[i * 2] += l * gain_left_;
        out[i * 2 + 1] += r * gain_right_;
        cursor_ += step_;
    }
}

Mixer::Mixer() : core_(std::make_shared<Mixer_core>()) {}
Mixer::~Mixer() = default;

std::unique_ptr<Sound_buffer> Mixer::create_buffer(const Wave_format& format, uint32_t bytes) {
    if (format.bits_per_sample != 16 || format.channels < 1 || format.channels > 2 ||
        format.block_align != format.channels * 2 || format.samples_per_sec < PCM_MIN_RATE ||
        format.samples_per_sec > PCM_MAX_RATE || bytes == 0 || bytes > MAX_BUFFER_BYTES || bytes % format.block_align != 0)
        return nullptr;
    auto pcm = std::make_shared<Pcm_data>();
    pcm->samples.assign(bytes / 2, 0);
    return std::unique_ptr<Sound_buffer>(new Sound_buffer(core_, std::move(pcm), format, bytes));
}

void Mixer::mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> g(core_->lock);
    auto& acc = core_->scratch;
    acc.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (Sound_buffer* v : core_->voices) v->mix_into(acc.data(), frames);
    // Clamped only after the voices are summed: two at 30000 give 60000, which comes out as 32767.
    for (size_t i = 0; i < acc.size(); ++i)
        out[i] = static_cast<int16_t>(std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f)));
}

int Mixer::playing_count() const {
    std::lock_guard<std::mutex> g(core_->lock);
    return static_cast<int>(std::count_if(core_->voices.begin(), core_->voices.end(),
                                          [](const Sound_buffer* v) { return v->playing_; }));
}

} // namespace qv::audio
