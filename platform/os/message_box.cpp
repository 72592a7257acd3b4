/*
 * Writes each message to the console, then passes it to the handler if one is set.
 */
#include "platform/os/message_box.h"

#include "platform/os/console.h"

#include <atomic>
#include <string>

namespace qv {

namespace {
std::atomic<Message_box_handler> g_handler{nullptr};
}

void set_message_box_handler(Message_box_handler handler) { g_handler.store(handler); }

void show_message_box(std::string_view caption, std::string_view text) {
    std::string line;
    line.reserve(caption.size() + text.size() + 3);
    line.append(caption).append(": ").append(text).push_back('\n');
    console_write(line);
    // Loaded once, so a handler removed by another thread between test and call cannot become a
    // null call.
    if (Message_box_handler h = g_handler.load()) h(caption, text);
}

} // namespace qv
