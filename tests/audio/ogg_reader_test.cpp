// The in-memory Ogg reader on generated files and on hostile ones.
#include "data/ogg_reader.h"

#include "ogg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using audio_test::Header_changes;
using audio_test::rewrite_ogg;
using audio_test::starter_entry;

namespace {

// Every sample of a stream, straight through.
std::vector<uint8_t> decode_all(Ogg_context& c) {
    // Reads from the context's current position to its end, so a context that was already read
    // must be sought back to 0 first. The bytes of a call are appended before its result is looked
    // at, which keeps what was decoded ahead of an error.
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(4096);
    for (;;) {
        uint32_t got = 0;
        bool ok = ogg_decode(c, chunk.data(), static_cast<uint32_t>(chunk.size()), got);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        // A call that succeeds with no bytes is the normal end of the stream; without this check
        // the loop would never finish.
        if (!ok || got == 0) break;
    }
    return out;
}

} // namespace

// The read callback counts items as fread does. Seeks beyond either end stop at that end and still
// succeed; only an unknown origin is an error.
TEST(OggReader, MemoryCallbacksCopyWholeItemsAndClampSeeks) {
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Ogg_memory_file f{data, sizeof data, 0};
    uint8_t out[12] = {};
    // Two items of four bytes move the position to 8 of 10.
    EXPECT_EQ(memory_ov_read(out, 4, 2, &f), 2u);
    EXPECT_EQ(memory_ov_read(out, 4, 2, &f), 1u);  // two bytes left: one item, cut
    // The cut item still copies its two bytes, 8 and 9, to the front of the buffer.
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(memory_ov_read(out, 4, 2, &f), 0u);
    // 10 - 3 = 7. From there +100 stops at 10, and -100 from the start stops at 0.
    EXPECT_EQ(memory_ov_seek(&f, -3, SEEK_END), 0);
    EXPECT_EQ(memory_ov_tell(&f), 7);
    EXPECT_EQ(memory_ov_seek(&f, 100, SEEK_CUR), 0);
    EXPECT_EQ(memory_ov_tell(&f), 10);
    EXPECT_EQ(memory_ov_seek(&f, -100, SEEK_SET), 0);
    EXPECT_EQ(memory_ov_tell(&f), 0);
    EXPECT_EQ(memory_ov_seek(&f, 0, 77), -1);
}

TEST(OggReader, GeneratedEffectAndTrackDecodeToTheirLength) {
    const struct {
        const char* name;
        uint16_t channels;
        uint32_t rate;
    } cases[] = {{"se000.ogg", 1, 22050}, {"complete.ogg", 1, 22050}, {"stagetheme1.ogg", 2, 44100}};
    for (const auto& c : cases) {
        const auto bytes = starter_entry(c.name);
        ASSERT_FALSE(bytes.empty()) << c.name;
        Ogg_context ctx;
        ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx)) << c.name;
        EXPECT_EQ(ctx.format.channels, c.channels);
        EXPECT_EQ(ctx.format.samples_per_sec, c.rate);
        // Samples are 16 bits wide: a mono frame takes 2 bytes and a stereo frame 4, which makes
        // 44,100 bytes a second for the effects and 176,400 for the track.
        EXPECT_EQ(ctx.format.block_align, c.channels * 2);
        EXPECT_EQ(ctx.format.avg_bytes_per_sec, c.rate * c.channels * 2);
        ASSERT_GT(ctx.total_samples, 0);
        const auto pcm = decode_all(ctx);
        // total_samples counts frames, so multiplying by the frame size gives the exact number of
        // bytes the decoder must deliver.
        EXPECT_EQ(pcm.size(), static_cast<size_t>(ctx.total_samples) * ctx.format.block_align) << c.name;
    }
}

TEST(OggReader, TitleIsTheTextAfterTheFirstEqualsOfTheFirstTitleComment) {
    const struct {
        std::vector<std::string> comments;
        const char* title;
    } cases[] = {
        {{"ARTIST=x", "TITLE=Iron Meadow", "TITLE=Second"}, "Iron Meadow"},
        {{"TITLE=a=b"}, "a=b"},
        {{"TITLEX=odd"}, "odd"},  // begins with TITLE
        {{"TITLE"}, ""},          // no '=': no title, no crash
        {{"ARTIST=x"}, ""},
        {{}, ""},
        {{"TITLE=" + std::string(70, 'z')}, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
        // A multi-byte character that would cross the limit is left out whole.
        {{"TITLE=" + std::string(62, 'a') + "\xE3\x82\xBB"}, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    // The limit of 63 is in bytes: 70 letters are cut to 63. After 62 letters one byte is left,
    // too little for a three-byte character, so that title stays at 62.
    for (const auto& c : cases) EXPECT_EQ(ogg_title_from_comments(c.comments, 63), c.title);

    const auto bytes = rewrite_ogg(starter_entry("se001.ogg"), {{{"TITLE=Hello", "B=c"}}, {}, {}});
    Ogg_context ctx;
    ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx));
    // The comments come back complete and in file order, not just the title, which also shows that
    // the rewritten header is readable.
    EXPECT_EQ(ogg_read_comments(ctx), (std::vector<std::string>{"TITLE=Hello", "B=c"}));
}

TEST(OggReader, RefusesWhatItCannotPlayWithoutCrashingOrHanging) {
    const auto good = starter_entry("se002.ogg");
    ASSERT_FALSE(good.empty());
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // The 60 bytes hold the first page, 27 + 1 + 30 = 58 bytes, and two bytes of the next: the
    // format is known but the other headers are not there. The last three cases are sound streams
    // in which only the channel count or the rate was changed.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"first 60 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"six channels", rewrite_ogg(good, {{}, 6, {}})},
        {"4000 Hz", rewrite_ogg(good, {{}, {}, 4000})},
        {"rate 0", rewrite_ogg(good, {{}, {}, 0})},
    };
    for (const auto& c : cases) {
        Ogg_context ctx;
        EXPECT_FALSE(ogg_open_memory(c.bytes.data(), c.bytes.size(), ctx)) << c.what;
        EXPECT_FALSE(ctx.is_open()) << c.what;
        // Starts at a value other than 0, so the check below shows that a decode on a closed
        // context resets the count itself.
        uint32_t got = 7;
        // garbage serves only as space for output here; the table holds its own copy of those
        // bytes, so the cases cannot be changed by it.
        EXPECT_FALSE(ogg_decode(ctx, garbage.data(), 100, got)) << c.what;
        EXPECT_EQ(got, 0u);
    }
}

TEST(OggReader, AStreamWithoutAudioFillsNothingAndEndsAtOnceEvenLooping) {
    const auto bytes = rewrite_ogg(starter_entry("se006.ogg"), {{}, {}, {}, false, true});
    ASSERT_FALSE(bytes.empty());
    Ogg_context ctx;
    ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx));  // the headers are sound
    EXPECT_EQ(ctx.total_samples, 0);
    // Looping is the dangerous case: with no samples, going back to the start yields nothing
    // again, so the fill must give up instead of repeating for ever.
    for (const bool loop : {true, false}) {
        // Filled with 0xEE so that zeros afterwards can only have been written by ogg_fill.
        std::vector<uint8_t> out(4096, 0xEE);
        const Ogg_fill_result r = ogg_fill(ctx, out.data(), static_cast<uint32_t>(out.size()), loop);
        EXPECT_EQ(r.bytes, 0u) << loop;
        EXPECT_TRUE(r.ended) << loop;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) << loop;
    }
}

TEST(OggReader, ADamagedPageIsADecodingErrorAndOnlyGoodBytesCount) {
    // Small pages, so that a page in the middle holds a little of the audio.
    auto bytes = rewrite_ogg(starter_entry("stagetheme2.ogg"), {{}, {}, {}, true});
    ASSERT_GT(bytes.size(), 8000u);
    Ogg_context clean;
    ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), clean));
    // Taken before the damage, because the byte below is changed in the same buffer.
    const auto reference = decode_all(clean);
    // Damage a byte in the middle of the audio: that page fails its checksum and the
    // stream has a gap there.
    bytes[bytes.size() / 2] ^= 0x5A;
    Ogg_context ctx;
    ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx));
    // Larger than the whole stream and filled with looping on, so there is room to carry on past
    // the gap or start over. The error must end the fill all the same.
    std::vector<uint8_t> out(reference.size() + 4096, 0xEE);
    const Ogg_fill_result r = ogg_fill(ctx, out.data(), static_cast<uint32_t>(out.size()), true);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.ended);
    // The damage lies halfway through the file, so the good part should be well over a quarter of
    // the audio and less than all of it.
    EXPECT_GT(r.bytes, reference.size() / 4);
    EXPECT_LT(r.bytes, reference.size());
    // What was counted must match the clean decode from its first byte; samples from behind the
    // gap would break this.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + r.bytes),
              std::vector<uint8_t>(reference.begin(), reference.begin() + r.bytes));
    for (size_t i = r.bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "not silence at " << i;
}

TEST(OggReader, LoopingFillRepeatsTheStreamFromSampleZero) {
    const auto bytes = starter_entry("se004.ogg");
    Ogg_context ctx;
    ASSERT_TRUE(ogg_open_memory(bytes.data(), bytes.size(), ctx));
    const auto once = decode_all(ctx);
    // decode_all left the stream at its end.
    ASSERT_TRUE(ogg_seek_sample(ctx, 0));
    // Two passes and 10 bytes of a third: for an effect of 1000 bytes the seams fall at 1000 and
    // 2000, and the fill stops at 2010 without reaching an end.
    std::vector<uint8_t> out(once.size() * 2 + 10);
    Ogg_fill_result r = ogg_fill(ctx, out.data(), static_cast<uint32_t>(out.size()), true);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.bytes, out.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + once.size()), once);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + once.size(), out.begin() + 2 * once.size()), once);

    // The looping fill stopped 10 bytes into the third pass, so the stream must go back to sample
    // 0 for the next one.
    ASSERT_TRUE(ogg_seek_sample(ctx, 0));
    // out still holds the looping fill, so everything behind the single pass has to be overwritten
    // with silence. Reaching the end counts as ended but not as an error.
    r = ogg_fill(ctx, out.data(), static_cast<uint32_t>(out.size()), false);
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.bytes, once.size());
    EXPECT_EQ(out[once.size() + 4], 0);
}
