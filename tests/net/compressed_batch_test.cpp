// Compressed batches: fragments built byte by byte here (not with the maker), the
// receiver's reassembly and its refusals, the maker's cutting, and both together.
#include "net/compressed_batch.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "net_test_util.h"

#include "data/zlib_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace net_test;

// Stands for the one connection the queue accepts. The tests use SERVER + 1 as the foreign one.
constexpr uint32_t SERVER = 7;

// A fragment as a server writes it; every field can be set to a wrong value.
struct Fragment_spec {
    // `chunk` is kept apart from `bytes.size()` and `packed` from the real stream size, so a case
    // can make a header field disagree with the data that follows it.
    uint32_t index = 0, count = 1, chunk = 0, raw = 0, packed = 0;
    std::vector<uint8_t> bytes;  // the chunk's bytes
    // The 24 is the 20-byte fragment head (five u32 fields) plus the 4-byte tail magic. The
    // 20-byte packet header is not counted, so a 1,000-byte chunk has length 1,024 and wire size
    // 1,044.
    int64_t length = -1;         // -1: bytes + 24
    uint32_t type = PACKET_TYPE_SERVER_COMPRESSED;
    uint32_t socket = SERVER;
};

// Writes the five head fields in the order the receiver reads them (index, count, chunk, raw size,
// compressed size), then the chunk, and wraps it all in a packet. The block comes from the pool,
// and the tests hand it to `take` and do not release it afterwards, so a caller must not touch it
// once taken.
PacketData* fragment_block(const Fragment_spec& f) {
    Frame_spec frame;
    frame.type = f.type;
    put_le(frame.payload, f.index);
    put_le(frame.payload, f.count);
    put_le(frame.payload, f.chunk);
    put_le(frame.payload, f.raw);
    put_le(frame.payload, f.packed);
    frame.payload.insert(frame.payload.end(), f.bytes.begin(), f.bytes.end());
    frame.length = f.length;
    const std::vector<uint8_t> wire = frame_bytes(frame);
    PacketData* p = alloc_packet();
    EXPECT_NE(p, nullptr);
    // A spec may carry more bytes than a block holds, so the copy is cut at the block's wire
    // capacity, and `wire_size` tells what was really copied.
    const size_t n = std::min<size_t>(wire.size(), PACKET_MAX_WIRE);
    std::memcpy(p->wire, wire.data(), n);
    p->wire_size = static_cast<uint32_t>(n);
    p->socket = f.socket;
    return p;
}

// The fragments of a batch, cut here: 1,000 bytes each, count = size / 1,000 + 1.
std::vector<Fragment_spec> cut(const std::vector<uint8_t>& packed, uint32_t raw) {
    std::vector<Fragment_spec> out;
    const auto size = static_cast<uint32_t>(packed.size());
    // The + 1 gives an exact multiple of 1,000 an extra, empty last fragment: 999 bytes make one
    // fragment, 1,000 make two (1,000 and 0), 2,500 make three (1,000, 1,000 and 500).
    const uint32_t count = size / 1000 + 1;
    for (uint32_t i = 0; i < count; ++i) {
        Fragment_spec f;
        f.index = i;
        f.count = count;
        const uint32_t from = std::min(size, i * 1000), to = std::min(size, from + 1000);
        // For 2,000 bytes, index 2 has from = to = 2,000, so the range is empty and the chunk size
        // is 0.
        f.bytes.assign(packed.begin() + from, packed.begin() + to);
        f.chunk = to - from;
        f.raw = raw;
        // Each fragment repeats the raw and compressed sizes of the whole batch. The receiver
        // compares them between fragments and refuses a batch where they change.
        f.packed = size;
        out.push_back(f);
    }
    return out;
}

// Compresses into a buffer of the worst-case size, then trims it to the bytes written. The
// trimming matters because the vector's size becomes the `packed` field and sets the fragment
// count in `cut`.
std::vector<uint8_t> deflated(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out(qv::zlib_compress_bound(static_cast<uint32_t>(raw.size())));
    const uint32_t n = qv::zlib_compress_into(raw.data(), static_cast<uint32_t>(raw.size()), out.data(),
                                              static_cast<uint32_t>(out.size()));
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

// Joins wire messages back to back with no separator, which is the raw form of a batch: the
// receiver finds each next message from the length field of the one before.
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A frame end: no payload, length field 4.
std::vector<uint8_t> end_of(uint32_t frame) {
    Frame_spec f;
    f.type = PACKET_TYPE_SERVER_FRAME_END;
    f.channel = frame;
    return frame_bytes(f);
}

// The frame-7 batch: a status, two players and the end, payloads numbered 1 .. 4.
std::vector<uint8_t> frame7_batch() {
    // The last argument is the payload size, and each message adds 24 bytes of header and tail.
    // The batch is therefore 108 + 1,104 + 1,104 + 24 = 2,340 bytes, and its second message starts
    // at offset 108. The refusal cases below rely on both offsets.
    return concat({numbered_frame(PACKET_TYPE_SERVER_FRAME_STATUS, 7, 1, 84),
                   numbered_frame(PACKET_TYPE_SERVER_FRAME_PLAYER, 7, 2, 1080),
                   numbered_frame(PACKET_TYPE_SERVER_FRAME_PLAYER, 7, 3, 1080),
                   end_of(7)});
}

// Ties one receiver to one set of queues. A test feeds fragments through `push_all`, looks at the
// outcomes, then empties a channel with `drain` to see what was delivered.
class Batch_queue_test : public Pool_checked {
protected:
    void SetUp() override {
        Pool_checked::SetUp();
        // Without this call every fragment is refused, as the test with no server connection
        // shows.
        batches.set_server_connection(SERVER);
    }
    void TearDown() override {
        // Messages a test left queued are cleared before the base fixture's teardown runs, while
        // the queues still exist.
        queues.clear_all();
        Pool_checked::TearDown();
    }
    // Push every fragment; the outcome of each.
    std::vector<COMPRESSED_PACKET_QUEUE::Outcome> push_all(const std::vector<Fragment_spec>& fs) {
        std::vector<COMPRESSED_PACKET_QUEUE::Outcome> out;
        for (const Fragment_spec& f : fs) out.push_back(batches.take(fragment_block(f)));
        return out;
    }
    // The messages of a channel as (type, payload's first u32), popped and released.
    std::vector<std::pair<uint32_t, uint32_t>> drain(uint32_t channel) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        while (PacketData* p = queues.pop(channel)) {
            // The inner messages come out of a compressed stream, yet each must bear the
            // connection its batch came from.
            EXPECT_EQ(p->socket, SERVER);
            EXPECT_EQ(p->wire_size, packet_length(*p) + 20);
            // The length field counts the 4-byte tail, so 8 is the least that leaves room for a
            // u32 payload. A frame end has length 4 and is reported as 0 instead of reading its
            // tail as a number.
            out.emplace_back(packet_type(*p), packet_length(*p) >= 8 ? payload_seq(*p) : 0);
            release_packet(p);
        }
        return out;
    }

    // Declared before `batches`, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the queues outlive the receiver that fills them.
    Receive_queues queues;
    COMPRESSED_PACKET_QUEUE batches{queues};
};

using Outcome = COMPRESSED_PACKET_QUEUE::Outcome;

TEST_F(Batch_queue_test, AFrameBatchLeavesItsFourMessagesInOrderOnItsChannelAndNothingOnChannelZero) {
    const std::vector<uint8_t> raw = frame7_batch();
    const std::vector<uint8_t> packed = deflated(raw);
    ASSERT_LT(packed.size(), 1000u) << "one fragment";
    EXPECT_EQ(push_all(cut(packed, static_cast<uint32_t>(raw.size()))), std::vector<Outcome>{Outcome::delivered});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {PACKET_TYPE_SERVER_FRAME_STATUS, 1},
        {PACKET_TYPE_SERVER_FRAME_PLAYER, 2},
        {PACKET_TYPE_SERVER_FRAME_PLAYER, 3},
        {PACKET_TYPE_SERVER_FRAME_END, 0},
    };
    EXPECT_EQ(drain(7), expected);
    // The fragments themselves travel on channel 0. Nothing may show up there, since the receiver
    // consumes them and queues just the messages inside.
    EXPECT_TRUE(queues.empty(0));
    // A channel that has been drained no longer counts, so zero here also means that channel 7
    // left nothing behind.
    EXPECT_EQ(queues.channel_count(), 0u);
    EXPECT_EQ(batches.batches_delivered(), 1u);
}

TEST_F(Batch_queue_test, TheDeliveryHookNamesEachQueuedBatchsLastChannelAndNoDroppedOne) {
    std::vector<uint32_t> told;
    batches.set_on_delivered([&](uint32_t channel) {
        // Called once everything is queued: the end marker can be popped already.
        EXPECT_FALSE(queues.empty(channel));
        told.push_back(channel);
    });
    const std::vector<uint8_t> raw = frame7_batch();
    const std::vector<uint8_t> packed = deflated(raw);
    std::vector<Fragment_spec> broken = cut(packed, static_cast<uint32_t>(raw.size()));
    // Only the stream bytes are changed. The head fields stay right, so the batch gets past the
    // field checks and is dropped when it is inflated.
    for (uint8_t& b : broken[0].bytes) b ^= 0x5a;
    EXPECT_EQ(push_all(broken), std::vector<Outcome>{Outcome::dropped});
    EXPECT_TRUE(told.empty());
    // A batch of two frames' messages reports the later frame, whose end comes last.
    const std::vector<uint8_t> two = concat({raw, end_of(8)});
    const std::vector<uint8_t> two_packed = deflated(two);
    EXPECT_EQ(push_all(cut(two_packed, static_cast<uint32_t>(two.size()))), std::vector<Outcome>{Outcome::delivered});
    // One entry for a batch that filled two channels: the hook runs once per batch, not once per
    // channel.
    EXPECT_EQ(told, std::vector<uint32_t>{8});
    EXPECT_EQ(drain(7).size(), 4u);
    EXPECT_EQ(drain(8).size(), 1u);
}

// Incompressible messages whose stream is exactly `want` compressed bytes: the payload
// of the last message is grown a byte at a time until the size is met.
std::vector<uint8_t> batch_packing_to(uint32_t want, std::vector<uint8_t>& packed) {
    // A fixed seed gives the same noise on each run, so the search ends at the same size for a
    // given compressor.
    std::mt19937 gen(1234);
    std::vector<uint8_t> noise(4000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(gen());
    for (size_t extra = 0; extra < 400; ++extra) {
        Frame_spec a;
        a.type = PACKET_TYPE_SERVER_FRAME_PLAYER;
        a.channel = 9;
        a.payload.assign(noise.begin(), noise.begin() + 1000);
        Frame_spec b = a;
        // The second payload uses a different stretch of the noise from the first. A repeated
        // stretch would let the compressor refer back to it, and the stream would stay far below
        // the wanted size.
        b.payload.assign(noise.begin() + 1000, noise.begin() + 1600 + static_cast<std::ptrdiff_t>(extra));
        const std::vector<uint8_t> raw = concat({frame_bytes(a), frame_bytes(b)});
        packed = deflated(raw);
        if (packed.size() == want) return raw;
        if (packed.size() > want) break;
    }
    return {};
}

TEST_F(Batch_queue_test, ABatchOfExactly2000CompressedBytesArrivesAs1000And1000And0AndCompletesOnTheThird) {
    std::vector<uint8_t> packed;
    const std::vector<uint8_t> raw = batch_packing_to(2000, packed);
    ASSERT_FALSE(raw.empty());
    const std::vector<Fragment_spec> fs = cut(packed, static_cast<uint32_t>(raw.size()));
    ASSERT_EQ(fs.size(), 3u);
    EXPECT_EQ(fs[0].chunk, 1000u);
    EXPECT_EQ(fs[1].chunk, 1000u);
    EXPECT_EQ(fs[2].chunk, 0u);
    // The second fragment already brings the last of the 2,000 bytes, yet its outcome is
    // `collected`. Completion goes by the fragment count, so a sender that leaves out the empty
    // third fragment gets nothing delivered.
    EXPECT_EQ(push_all(fs), (std::vector<Outcome>{Outcome::collected, Outcome::collected, Outcome::delivered}));
    const auto got = drain(9);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, PACKET_TYPE_SERVER_FRAME_PLAYER);
}

TEST_F(Batch_queue_test, HostileFragmentsDropTheWholeBatchAndLeaveEveryQueueAsItWas) {
    const std::vector<uint8_t> raw = frame7_batch();
    // Two fragments' worth: the raw batch grown with noise so it does not shrink below 1,000.
    std::mt19937 gen(99);
    Frame_spec filler;
    filler.channel = 7;
    filler.type = PACKET_TYPE_SERVER_FRAME_PLAYER;
    for (int i = 0; i < 1300; ++i) filler.payload.push_back(static_cast<uint8_t>(gen()));
    const std::vector<uint8_t> big_raw = concat({raw, frame_bytes(filler)});
    const std::vector<uint8_t> big = deflated(big_raw);
    // The size must lie strictly between 1,000 and 2,000 so that `cut` gives exactly two
    // fragments. The cases below index `sound[1]`, and the last check expects two outcomes.
    ASSERT_GT(big.size(), 1000u);
    ASSERT_LT(big.size(), 2000u);
    const auto sound = cut(big, static_cast<uint32_t>(big_raw.size()));

    // Inner messages that are broken, each deflated into a one-fragment batch.
    auto inner = [](auto change) {
        Frame_spec f;
        f.type = PACKET_TYPE_SERVER_FRAME_END;
        f.channel = 7;
        change(f);
        return concat({numbered_frame(PACKET_TYPE_SERVER_FRAME_STATUS, 7, 1, 84), frame_bytes(f)});
    };
    // Cuts the content with right sizes first and lets `change` spoil one thing, so each refusal
    // has a single cause.
    auto one = [&](const std::vector<uint8_t>& content, auto change) {
        auto fs = cut(deflated(content), static_cast<uint32_t>(content.size()));
        change(fs);
        return fs;
    };
    auto nothing = [](std::vector<Fragment_spec>&) {};
    struct Case {
        const char* name;
        std::vector<Fragment_spec> fragments;
        std::string why;  // the start of the reason given
    };
    // The limits come from the 65,536-byte buffer: 65,536 / 1,000 + 1 = 66 fragments, so 67 is
    // refused, as is a raw size of 65,537. Adding 1,000 to the compressed size calls for two
    // fragments where the count says one. An inner length of 0xFFFFFFEC plus the 20-byte header
    // wraps to 0 in 32 bits, so the length must be checked before the addition. Length 40 needs 60
    // bytes where 24 remain.
    const Case cases[] = {
        {"from another connection", one(raw, [](auto& fs) { fs[0].socket = SERVER + 1; }), "fragment not from"},
        {"length is not chunk + 24", one(raw, [](auto& fs) { fs[0].bytes.resize(fs[0].chunk - 4); }), "chunk"},
        {"length too short for the head", one(raw, [](auto& fs) { fs[0].length = 12; fs[0].bytes.clear(); }),
         "fragment length 12"},
        {"chunk above 1,000", one(raw, [](auto& fs) { fs[0].chunk = 1001; }), "chunk 1001"},
        {"count 0", one(raw, [](auto& fs) { fs[0].count = 0; }), "count 0"},
        {"count 67", one(raw, [](auto& fs) { fs[0].count = 67; }), "count 67"},
        {"index past the count", one(raw, [](auto& fs) { fs[0].index = 1; }), "index 1 of 1"},
        {"raw size 0", one(raw, [](auto& fs) { fs[0].raw = 0; }), "sizes 0/"},
        {"raw size 65,537", one(raw, [](auto& fs) { fs[0].raw = 65537; }), "sizes 65537/"},
        {"compressed size past the buffer", one(raw, [](auto& fs) { fs[0].packed = 70000; }), "sizes"},
        {"count not the compressed size's", one(raw, [](auto& fs) { fs[0].packed += 1000; }), "count 1 for"},
        {"chunk not the index's share", one(raw, [](auto& fs) { fs[0].chunk -= 1; fs[0].bytes.pop_back(); }),
         "chunk"},
        {"raw size larger than the stream gives", one(raw, [](auto& fs) { fs[0].raw += 1; }), "inflate failed"},
        {"raw size smaller than the stream gives", one(raw, [](auto& fs) { fs[0].raw -= 1; }), "inflate failed"},
        {"garbage instead of a stream", one(raw, [](auto& fs) { for (auto& b : fs[0].bytes) b ^= 0x5a; }),
         "inflate failed"},
        {"second fragment first", {sound[1]}, "index 1 where 0"},
        {"a fragment skipped", {sound[0], [&] { auto f = sound[1]; f.index = 2; f.count = 3; return f; }()},
         "index 2 where 1"},
        {"sizes change within the batch", {sound[0], [&] { auto f = sound[1]; f.raw -= 1; return f; }()},
         "sizes differ"},
        {"inner head magic", one(inner([](Frame_spec& f) { f.head = 0; }), nothing), "head magic at 108"},
        {"inner tail magic", one(inner([](Frame_spec& f) { f.tail = 0; }), nothing), "tail magic at 108"},
        {"inner length 3", one(inner([](Frame_spec& f) { f.length = 3; }), nothing), "length 3 at 108"},
        {"inner length 1,381", one(inner([](Frame_spec& f) { f.length = 1381; }), nothing), "length 1381 at 108"},
        {"inner length whose wire size wraps to 0", one(inner([](Frame_spec& f) { f.length = 0xFFFFFFECu; }), nothing),
         "length 4294967276 at 108"},
        {"inner message past the batch", one(inner([](Frame_spec& f) { f.length = 40; }), nothing),
         "message past the batch at 108"},
        {"trailing bytes shorter than a header",
         one(concat({raw, std::vector<uint8_t>(10, 0)}), nothing), "message cut short at 2340"},
    };
    for (const Case& c : cases) {
        // All cases share one receiver, so the counter keeps growing and is compared with its
        // value before the case. Sharing also shows that one refused batch does not disturb the
        // next.
        const uint64_t dropped_before = batches.batches_dropped();
        std::vector<Outcome> outcomes;
        const std::string out = [&] {
            testing::internal::CaptureStdout();
            outcomes = push_all(c.fragments);
            return testing::internal::GetCapturedStdout();
        }();
        // Just the last outcome is checked, because in the two-fragment cases the first fragment
        // is sound and is collected.
        EXPECT_EQ(outcomes.back(), Outcome::dropped) << c.name;
        EXPECT_EQ(batches.batches_dropped(), dropped_before + 1) << c.name;
        // `rfind` with position 0 matches at the start only, so this is a prefix test: the
        // expected text may be followed by more detail.
        EXPECT_EQ(batches.last_drop().rfind(c.why, 0), 0u) << c.name << ": " << batches.last_drop();
        EXPECT_EQ(batches.fragments_held(), 0u) << c.name << ": the collection is reset";
        EXPECT_EQ(queues.channel_count(), 0u) << c.name << ": nothing queued";
        EXPECT_LE(out.size(), 200u) << c.name << ": at most one line";
    }
    // After all that, a sound batch of two fragments still arrives whole.
    EXPECT_EQ(push_all(sound), (std::vector<Outcome>{Outcome::collected, Outcome::delivered}));
    EXPECT_EQ(drain(7).size(), 5u);
}

TEST_F(Batch_queue_test, IndexZeroStartsAfreshSoTheLeftoversOfALostBatchAreNeverGluedToTheNext) {
    const std::vector<uint8_t> raw = frame7_batch();
    std::mt19937 gen(5);
    Frame_spec filler;
    filler.channel = 7;
    for (int i = 0; i < 1300; ++i) filler.payload.push_back(static_cast<uint8_t>(gen()));
    const std::vector<uint8_t> big_raw = concat({raw, frame_bytes(filler)});
    const auto two = cut(deflated(big_raw), static_cast<uint32_t>(big_raw.size()));
    ASSERT_EQ(two.size(), 2u);
    const auto small = cut(deflated(raw), static_cast<uint32_t>(raw.size()));
    // The first batch loses its last fragment; the next batch's index 0 starts over.
    EXPECT_EQ(batches.take(fragment_block(two[0])), Outcome::collected);
    EXPECT_EQ(batches.fragments_held(), 1u);
    // Index 0 throws away the 1,000 bytes held from `two[0]`. Glued to them, the new fragment
    // would not form a valid stream.
    EXPECT_EQ(push_all(small), std::vector<Outcome>{Outcome::delivered});
    EXPECT_EQ(drain(7).size(), 4u);
    // A fragment from another connection in the middle of a batch leaves the batch be.
    EXPECT_EQ(batches.take(fragment_block(two[0])), Outcome::collected);
    // The foreign fragment has index 0, which would restart the collection if the index were
    // looked at first. `two[1]` still completing the batch proves that the connection is checked
    // before the held bytes are touched.
    Fragment_spec foreign = small[0];
    foreign.socket = SERVER + 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(batches.take(fragment_block(foreign)), Outcome::dropped);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(batches.take(fragment_block(two[1])), Outcome::delivered);
    EXPECT_EQ(drain(7).size(), 5u);
    // And a batch started over in its middle is taken from the new index 0.
    EXPECT_EQ(push_all({two[0], two[0], two[1]}),
              (std::vector<Outcome>{Outcome::collected, Outcome::collected, Outcome::delivered}));
    EXPECT_EQ(drain(7).size(), 5u);
}

TEST_F(Batch_queue_test, WithoutAServerConnectionEveryFragmentIsRefused) {
    // A second receiver on the same queues, with no connection set. The fragment names SERVER and
    // is otherwise valid, so the missing connection is the reason for the refusal.
    COMPRESSED_PACKET_QUEUE none(queues);
    const std::vector<uint8_t> raw = frame7_batch();
    testing::internal::CaptureStdout();
    EXPECT_EQ(none.take(fragment_block(cut(deflated(raw), static_cast<uint32_t>(raw.size()))[0])), Outcome::dropped);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(queues.channel_count(), 0u);
}

TEST_F(Batch_queue_test, AnEmptyPoolQueuesNothingOfTheBatch) {
    const std::vector<uint8_t> raw = frame7_batch();
    // The fragment must be allocated before the pool is used up below, as it needs a block of its
    // own.
    PacketData* fragment = fragment_block(cut(deflated(raw), static_cast<uint32_t>(raw.size()))[0]);
    // Leave the pool two blocks: the batch needs four.
    std::vector<PacketData*> taken;
    while (packet_pool().capacity() - packet_pool().used() > 2) taken.push_back(alloc_packet());
    testing::internal::CaptureStdout();
    EXPECT_EQ(batches.take(fragment), Outcome::dropped);
    testing::internal::GetCapturedStdout();
    // Messages 1 and 2 take the two free blocks. The fragment's own block is still in use at that
    // point, otherwise message 3 would have found room and the failure would name message 4.
    EXPECT_EQ(batches.last_drop().rfind("no block for message 3 of 4", 0), 0u) << batches.last_drop();
    // The two messages that did get blocks are not queued either: a batch arrives whole or not at
    // all.
    EXPECT_EQ(queues.channel_count(), 0u);
    for (PacketData* p : taken) release_packet(p);
}

// ---- the maker ---------------------------------------------------------------------------

class Batch_maker_test : public Pool_checked {};

// Checks the maker's cutting against literal offsets and magics instead of the shared constants,
// so a change of the wire format shows up here even if both ends change together.
TEST_F(Batch_maker_test, FragmentsOf999And1000CompressedBytes) {
    struct Case {
        uint32_t packed;
        std::vector<uint32_t> chunks;
    };
    for (const Case& c : {Case{999, {999}}, Case{1000, {1000, 0}}, Case{2500, {1000, 1000, 500}}}) {
        std::vector<uint8_t> packed(c.packed);
        // The pattern repeats every 256 bytes, and 1,000 is no multiple of 256, so a chunk copied
        // from the wrong 1,000-byte step would not compare equal.
        for (uint32_t i = 0; i < c.packed; ++i) packed[i] = static_cast<uint8_t>(i * 13 + 1);
        std::vector<PacketData*> out;
        // The bytes are a plain pattern and not a deflated stream, and 4321 is an arbitrary raw
        // size. The call only cuts and labels; it copies the raw size into each head without
        // checking it.
        ASSERT_TRUE(compressed_fragments_make(packed.data(), c.packed, 4321, out));
        ASSERT_EQ(out.size(), c.chunks.size()) << c.packed;
        for (uint32_t i = 0; i < out.size(); ++i) {
            const PacketData& p = *out[i];
            const uint32_t chunk = c.chunks[i];
            EXPECT_EQ(packet_head_magic(p), 0xaaaaaaaau);
            EXPECT_EQ(packet_type(p), 0xff010009u);
            EXPECT_EQ(packet_channel(p), 0u);
            EXPECT_EQ(packet_length(p), chunk + 24);
            // 44 is the 20-byte packet header, the 20-byte fragment head and the 4-byte tail.
            EXPECT_EQ(p.wire_size, chunk + 44);
            const uint8_t* pl = p.wire + 20;
            EXPECT_EQ(wire_u32(pl + 0), i);
            EXPECT_EQ(wire_u32(pl + 4), c.chunks.size());
            EXPECT_EQ(wire_u32(pl + 8), chunk);
            EXPECT_EQ(wire_u32(pl + 12), 4321u);
            EXPECT_EQ(wire_u32(pl + 16), c.packed);
            EXPECT_EQ(std::memcmp(pl + 20, packed.data() + i * 1000, chunk), 0);
            EXPECT_EQ(wire_u32(pl + 20 + chunk), 0x55555555u);
            // The fragments in `out` belong to the caller, who has to release each one.
            release_packet(out[i]);
        }
    }
}

TEST_F(Batch_maker_test, AppendTakesOnlyWholeMessagesAndStopsAtTheBufferBound) {
    COMPRESSED_PACKET_MAKER maker;
    testing::internal::CaptureStdout();
    PacketData half = block_of(numbered_frame(PACKET_TYPE_SERVER_FRAME_END, 3, 1, 16));
    // The wire size no longer agrees with the length field, so the block is not one whole message
    // and must be refused without adding to the batch.
    half.wire_size -= 1;
    EXPECT_FALSE(maker.append(half));
    PacketData big = block_of(numbered_frame(PACKET_TYPE_SERVER_FRAME_PLAYER, 3, 1, 1080));
    int appended = 0;
    while (maker.append(big)) ++appended;
    const std::string out = testing::internal::GetCapturedStdout();
    // A message of 1,104 wire bytes fits 59 times, giving 65,136 bytes. The 400 left over cannot
    // hold another, and the refused append must leave the batch size as it was.
    EXPECT_EQ(appended, 65536 / 1104);
    EXPECT_EQ(maker.batch_size(), 59u * 1104u);
    EXPECT_NE(out.find("batch full"), std::string::npos) << out;
    EXPECT_NE(out.find("not one whole message"), std::string::npos) << out;
    maker.clear();
    EXPECT_EQ(maker.batch_size(), 0u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(maker.make()) << "an empty batch is not sent";
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(maker.fragments().empty());
}

TEST_F(Batch_maker_test, AFullBatchOfNoiseFitsTheReceiversBoundsAndArrivesWhole) {
    COMPRESSED_PACKET_MAKER maker;
    std::mt19937 gen(3);
    // Messages of fresh noise each, 1,400 wire bytes, then one that makes 65,536 exactly.
    auto noise_message = [&](size_t payload) {
        Frame_spec f;
        f.type = PACKET_TYPE_SERVER_FRAME_PLAYER;
        for (size_t i = 0; i < payload; ++i) f.payload.push_back(static_cast<uint8_t>(gen()));
        return frame_bytes(f);
    };
    // 1,376 payload bytes make a wire message of 1,400 and a length field of 1,380, one below the
    // length the receiver refuses as too long.
    for (int i = 0; i < 46; ++i) {
        const std::vector<uint8_t> wire = noise_message(1376);
        ASSERT_TRUE(maker.append_wire(wire.data(), static_cast<uint32_t>(wire.size())));
    }
    // 46 messages fill 64,400 bytes and leave 1,136. Less the 24 bytes of header and tail, the
    // payload is 1,112, which brings the batch to exactly 65,536.
    const std::vector<uint8_t> rest = noise_message(65536 - 46 * 1400 - 24);
    ASSERT_TRUE(maker.append_wire(rest.data(), static_cast<uint32_t>(rest.size())));
    EXPECT_EQ(maker.batch_size(), 65536u);
    testing::internal::CaptureStdout();
    // Even the smallest message, 24 bytes with no payload, must be refused now.
    const std::vector<uint8_t> one_more = noise_message(0);
    EXPECT_FALSE(maker.append_wire(one_more.data(), static_cast<uint32_t>(one_more.size()))) << "the buffer is full";
    testing::internal::GetCapturedStdout();
    // Only the 47 headers shrink: the stream stays within the receiver's 65,536 bytes.
    ASSERT_TRUE(maker.make());
    EXPECT_LE(maker.compressed_size(), 65536u);
    EXPECT_GT(maker.compressed_size(), 60000u);
    EXPECT_LE(maker.fragments().size(), 66u);
    Receive_queues queues;
    COMPRESSED_PACKET_QUEUE batches(queues);
    batches.set_server_connection(SERVER);
    // The maker keeps its fragments until `clear`, while the receiver consumes what it is given.
    // Each fragment is therefore copied into a block of its own, and the copy gets the socket the
    // receiver expects.
    for (PacketData* f : maker.fragments()) {
        PacketData* copy = alloc_packet();
        *copy = *f;
        copy->socket = SERVER;
        batches.push(copy);
    }
    EXPECT_EQ(batches.batches_delivered(), 1u) << batches.last_drop();
    EXPECT_EQ(queues.size(0), 47u);
    // Each turn releases the message before the current one, so the final message is still held
    // after the loop and can be compared. The first turn passes a null pointer to
    // `release_packet`.
    PacketData* last = nullptr;
    while (PacketData* p = queues.pop(0)) {
        release_packet(last);
        last = p;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::memcmp(last->wire, rest.data(), rest.size()), 0);
    release_packet(last);
    maker.clear();
}

TEST_F(Batch_maker_test, MadeFragmentsReassembleIntoTheSameMessagesAndTheBlocksComeBack) {
    Receive_queues queues;
    COMPRESSED_PACKET_QUEUE batches(queues);
    batches.set_server_connection(SERVER);
    COMPRESSED_PACKET_MAKER maker;
    std::mt19937 gen(8);
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 12; ++i) {
        Frame_spec f;
        f.type = PACKET_TYPE_SERVER_FRAME_PLAYER;
        f.channel = 40;
        // Every fifth byte is random, 216 per message and 2,592 in all, which keeps the stream
        // above 1,000 bytes and so in several fragments. The rest is regular, so there is still
        // something to compress.
        for (int k = 0; k < 1080; ++k) f.payload.push_back(static_cast<uint8_t>(k % 5 == 0 ? gen() : k));
        sent.push_back(frame_bytes(f));
        ASSERT_TRUE(maker.append_wire(sent.back().data(), static_cast<uint32_t>(sent.back().size())));
    }
    ASSERT_TRUE(maker.make());
    ASSERT_GT(maker.fragments().size(), 1u);
    EXPECT_EQ(maker.fragments().size(), maker.compressed_size() / 1000 + 1);
    for (PacketData* p : maker.fragments()) {
        PacketData* copy = alloc_packet();
        *copy = *p;
        copy->socket = SERVER;
        batches.push(copy);
    }
    // Cleared before the messages are read back, so the comparison below also shows that the
    // queued messages do not depend on the maker's buffers or blocks.
    maker.clear();
    EXPECT_TRUE(maker.fragments().empty());
    // Popping in the order of sending checks the order as well as the bytes.
    for (const auto& bytes : sent) {
        PacketData* p = queues.pop(40);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->wire_size, bytes.size());
        EXPECT_EQ(std::memcmp(p->wire, bytes.data(), bytes.size()), 0);
        release_packet(p);
    }
    EXPECT_TRUE(queues.empty(40));
}

} // namespace
