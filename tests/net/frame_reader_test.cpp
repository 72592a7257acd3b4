// Cutting a byte stream into messages, fed from memory.
#include "net/frame_reader.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using net_test::Frame_spec;
using net_test::frame_bytes;

// Bytes from memory, at most `piece` per read; records what each read asked for.
struct Memory_stream {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    // The default puts no cap on a read, so std::min in read() is then decided by the size asked
    // for or by the bytes left.
    size_t piece = SIZE_MAX;
    bool end_after = false;  // the stream ends when the bytes run out (else: nothing yet)
    std::vector<size_t> asked;

    // Has the shape receive_step calls back through, with the stream itself passed as the untyped
    // self. The size is recorded before anything else, so reads that bring nothing are in asked
    // too. The end shows only on a call made after the last byte was handed out, never together
    // with data.
    static qv::Io_result read(void* self, void* buffer, size_t size) {
        auto& s = *static_cast<Memory_stream*>(self);
        s.asked.push_back(size);
        qv::Io_result r;
        if (s.at == s.bytes.size()) {
            r.kind = s.end_after ? qv::Io_result::closed : qv::Io_result::would_block;
            return r;
        }
        const size_t n = std::min({size, s.piece, s.bytes.size() - s.at});
        std::copy_n(s.bytes.begin() + static_cast<std::ptrdiff_t>(s.at), n, static_cast<uint8_t*>(buffer));
        s.at += n;
        r.kind = qv::Io_result::data;
        r.bytes = n;
        return r;
    }
};

// The frame is 20 header bytes, 133 of payload and 4 of tail, 157 in all. The length field counts
// payload and tail, so the second read must ask for exactly 137. Asking for more could swallow the
// start of the next message.
TEST(FrameReader, HeaderAndBodyAreReadByDifferentCalls) {
    Frame_spec f;
    f.type = 0xff020003u;
    f.channel = 7;
    f.payload.assign(133, 0x41);
    Memory_stream s;
    s.bytes = frame_bytes(f);
    PacketData block{};
    EXPECT_EQ(receive_step(block, 42, Memory_stream::read, &s), Receive_step::partial);
    EXPECT_EQ(block.receive_state, PACKET_RECEIVING_BODY);
    EXPECT_EQ(receive_step(block, 42, Memory_stream::read, &s), Receive_step::message);
    EXPECT_EQ(s.asked, (std::vector<size_t>{20, 137}));
    EXPECT_EQ(block.wire_size, 157u);
    EXPECT_EQ(block.socket, 42u);
    // A finished message puts the block back in its header state, while wire and wire_size still
    // hold the message for the caller.
    EXPECT_EQ(block.receive_state, PACKET_RECEIVING_HEADER);
    EXPECT_EQ(packet_channel(block), 7u);
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), block.wire));
}

TEST(FrameReader, OneByteAtATimeGivesOneMessage) {
    Frame_spec f;  // L = 4: complete as soon as its 24 bytes are in
    Memory_stream s;
    s.bytes = frame_bytes(f);
    s.piece = 1;
    PacketData block{};
    int messages = 0, calls = 0;
    // Each call takes one byte, so 24 calls use up the stream and only the last may report a
    // message. A reader that finished early or twice would show in the two counters.
    while (s.at < s.bytes.size()) {
        ++calls;
        if (receive_step(block, 1, Memory_stream::read, &s) == Receive_step::message) ++messages;
    }
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(calls, 24);
    EXPECT_EQ(block.wire_size, 24u);
    // Nothing more to read is not an error.
    EXPECT_EQ(receive_step(block, 1, Memory_stream::read, &s), Receive_step::partial);
}

// A bad head or length must show after the header read alone, before any body is asked for; the
// tail can only be judged after the second read. The length is printed in hex: 1381 appears as
// 565.
TEST(FrameReader, FaultsAreFoundAsSoonAsTheirPartIsIn) {
    struct Case {
        const char* name;
        Frame_spec frame;
        Receive_step step;
        int reads;            // reads until the fault shows
        const char* line;
    };
    // Each case starts from the same frame with 16 payload bytes and changes only what it names,
    // so no other fault can be the one found.
    auto with = [](auto change) {
        Frame_spec f;
        f.payload.assign(16, 0x11);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"head", with([](Frame_spec& f) { f.head = 0x12345678; }), Receive_step::bad_head, 1, "illigal header=12345678\n"},
        {"tail", with([](Frame_spec& f) { f.tail = 0x55555554; f.type = 0xbeef; }), Receive_step::bad_tail, 2,
         "ill tail sock=2a type=beef\n"},
        {"L=0", with([](Frame_spec& f) { f.length = 0; }), Receive_step::bad_length, 1, "ill length sock=2a len=0\n"},
        {"L=3", with([](Frame_spec& f) { f.length = 3; }), Receive_step::bad_length, 1, "ill length sock=2a len=3\n"},
        {"L=1381", with([](Frame_spec& f) { f.length = 1381; }), Receive_step::bad_length, 1,
         "ill length sock=2a len=565\n"},
        {"L=max", with([](Frame_spec& f) { f.length = 0xFFFFFFFFu; }), Receive_step::bad_length, 1,
         "ill length sock=2a len=ffffffff\n"},
    };
    for (const Case& c : cases) {
        Memory_stream s;
        s.bytes = frame_bytes(c.frame);
        PacketData block{};
        testing::internal::CaptureStdout();
        Receive_step last = Receive_step::partial;
        int reads = 0;
        // The limit of 10 ends the loop even if the reader never reports the fault; the case then
        // fails on its step and its read count.
        while (last == Receive_step::partial && reads < 10) {
            last = receive_step(block, 0x2a, Memory_stream::read, &s);
            ++reads;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(last, c.step) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        EXPECT_EQ(out, c.line) << c.name;
        EXPECT_TRUE(receive_step_ends_connection(last)) << c.name;
    }
}

// 1376 payload bytes and 4 of tail give the length 1380, and the 20 header bytes bring the message
// to 1400. One more is the L=1381 case refused in the test above.
TEST(FrameReader, TheLargestLengthIsTakenAndTheEndOfStreamClosesInEitherPart) {
    Frame_spec f;
    f.payload.assign(1376, 0x33);  // L = 1,380
    Memory_stream s;
    s.bytes = frame_bytes(f);
    PacketData block{};
    EXPECT_EQ(receive_step(block, 1, Memory_stream::read, &s), Receive_step::partial);
    EXPECT_EQ(receive_step(block, 1, Memory_stream::read, &s), Receive_step::message);
    EXPECT_EQ(block.wire_size, 1400u);

    // The line depends on which part the reader is waiting for, not on the last byte that came.
    // With 20 bytes kept the header is complete, so the end counts as a cut in the data part
    // although no body byte has arrived.
    struct Case {
        size_t keep;  // bytes of the frame that arrive before the end
        const char* line;
    };
    // Closed between two messages: an orderly close, no line. Cut inside one: the line.
    for (Case c : {Case{0, ""}, Case{7, "recv error header part  sock=1   err=0\n"},
                   Case{20, "recv error data part  sock=1   err=0\n"}, Case{100, "recv error data part  sock=1   err=0\n"}}) {
        Memory_stream cut;
        cut.bytes.assign(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
        cut.end_after = true;
        PacketData b{};
        testing::internal::CaptureStdout();
        Receive_step last = Receive_step::partial;
        // Five steps are enough for each cut: with 100 bytes kept, the first takes the 20 header
        // bytes, the second the other 80 and the third meets the end.
        for (int i = 0; i < 5 && last == Receive_step::partial; ++i) last = receive_step(b, 1, Memory_stream::read, &cut);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.keep;
        EXPECT_EQ(last, Receive_step::closed) << c.keep;
    }
}

} // namespace
