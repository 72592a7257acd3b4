/*
 * Turns SIGINT and SIGTERM into a flag that is polled from ordinary code.
 */
#include "platform/os/signals.h"

#include <csignal>

namespace qv {

namespace {
// This type can be written from a handler that interrupts the program at any point.
volatile std::sig_atomic_t g_quit = 0;
extern "C" void on_quit_signal(int) { g_quit = 1; }
} // namespace

void install_quit_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool quit_signal_received() { return g_quit != 0; }
void clear_quit_signal() { g_quit = 0; }

} // namespace qv
