// A second process for the transport tests: connects to 127.0.0.1:<port> through the
// transport, sends back every message it receives on channels 0 to 7, and ends when
// its connection is lost. Exit code 0 after a clean run with at least one echo.
#include "net/network.h"
#include "net/packet_pool.h"
#include "net/packet_types.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        qv::console_write("usage: net_echo_peer <port>\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    Network& net = network();
    if (port <= 0 || port > 65535 || !net.open("127.0.0.1", static_cast<uint16_t>(port)) || !net.start()) return 3;

    uint32_t conn = 0;
    int echoed = 0;
    bool lost = false;
    const uint64_t deadline = qv::monotonic_ms() + 30000;
    while (!lost && qv::monotonic_ms() < deadline) {
        bool any = false;
        for (uint32_t channel = 0; channel < 8; ++channel) {
            while (PacketData* p = receive_queue_pop(channel)) {
                any = true;
                const uint32_t type = packet_type(*p);
                if (type == PACKET_TYPE_CONNECT) {
                    conn = p->socket;
                } else if (type == PACKET_TYPE_DISCONNECT) {
                    lost = true;
                } else {
                    // A block is queued as it came; the copy goes out, this one back to the pool.
                    while (!net.send_packet(conn, *p)) qv::sleep_ms(1);
                    ++echoed;
                }
                release_packet(p);
            }
        }
        if (!any) qv::sleep_ms(1);
    }
    net.stop();
    qv::console_printf("echoed %d\n", echoed);
    return lost && echoed > 0 ? 0 : 1;
}
