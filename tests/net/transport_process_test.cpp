// Two processes talk through the transport on both sides: this test adopts the
// connection the echo peer opens with its client side, and every framed message
// comes back whole and in order.
#include "net/packet_types.h"
#include "net_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace net_test;

TEST_F(Transport_test, TwoProcessesExchangeFramedMessages) {
    const std::string port = std::to_string(listener.port);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // On success the child's image is replaced here, so the line after it runs only when the
        // exec failed; _exit then ends the copy without the test program's exit handlers or
        // buffered output.
        execl(QV_NET_ECHO_PEER, "net_echo_peer", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    qv::Poll_item wait_accept{listener.fd, qv::POLL_READ, 0};
    ASSERT_EQ(qv::poll_wait(&wait_accept, 1, net_test::DEADLINE_MS), 1) << "the peer process never connected";
    const uint32_t id = net->adopt(listener.accept());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(net->start());
    uint32_t type = 0, conn = 0;
    // Taken before the echo loop, which counts whatever it pops from channels 0..7 as an echoed
    // message.
    ASSERT_TRUE(next_event(type, conn));
    EXPECT_EQ(type, PACKET_TYPE_CONNECT);

    // Wire sizes from 28 bytes to the largest a block holds (1,400), on channels 0..7.
    constexpr uint32_t kMessages = 300;
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t seq = 0; seq < kMessages; ++seq) {
        // The payload stays within 4..1376 bytes: seq 0 gives 4, seq 1 gives 41, seq 38 wraps to
        // 37.
        sent.push_back(numbered_frame(0x10000 + seq, seq % 8, seq, 4 + (seq * 37) % 1373));
        while (!net->send_packet(id, block_of(sent.back()))) qv::sleep_ms(1);
    }
    // The seq due next on each channel: channel 3 carries 3, 11, 19 and so on. Order is checked
    // within a channel, not between channels.
    uint32_t next[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (uint32_t got = 0; got < kMessages; ++got) {
        PacketData* p = nullptr;
        ASSERT_TRUE(wait_until([&] {
            for (uint32_t ch = 0; ch < 8 && !p; ++ch) p = queues.pop(ch);
            return p != nullptr;
        }, net_test::DEADLINE_MS)) << got;
        Held h(p);
        const uint32_t ch = packet_channel(*p);
        // Checked before the channel indexes next.
        ASSERT_LT(ch, 8u);
        const std::vector<uint8_t>& expected = sent[next[ch]];
        EXPECT_EQ(std::vector<uint8_t>(p->wire, p->wire + p->wire_size), expected) << "message " << next[ch];
        EXPECT_EQ(p->socket, id);
        next[ch] += 8;
    }
    net->close_connection(id);
    int status = -1;
    const uint64_t t0 = qv::monotonic_ms();
    while (waitpid(child, &status, WNOHANG) == 0 && qv::monotonic_ms() - t0 < 10000) qv::sleep_ms(5);
    if (qv::monotonic_ms() - t0 >= 10000) {
        kill(child, SIGKILL);
        // Reaps the killed child, so none outlives the test.
        waitpid(child, &status, 0);
        FAIL() << "the peer process did not end";
    }
    // The exit code has meaning only after a normal exit; a failed exec would show as 127 below.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
