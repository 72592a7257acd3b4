#pragma once
// SIGINT and SIGTERM ask for the same orderly shutdown as closing the window:
// the handler only raises a flag that the main loop reads.
namespace qv {

void install_quit_signal_handlers();
bool quit_signal_received();
void clear_quit_signal();

} // namespace qv
