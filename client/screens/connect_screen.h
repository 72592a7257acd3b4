#pragma once
// The connect screen (address form, public server list, join progress) and the wait
// for the server to confirm that the client left.
#include <cstdint>

class Game_Scene;

// Items of the address form and of the server list.
enum : int8_t {
    CONNECT_ITEM_ADDRESS = 0,
    CONNECT_ITEM_PORT = 1,
    CONNECT_ITEM_NAME = 2,
    CONNECT_ITEM_PASSWORD = 3,
    CONNECT_ITEM_LIST = 4,
    CONNECT_ITEM_CONNECT = 5,
    CONNECT_ITEM_BACK = 6,
    CONNECT_LIST_BACK = 17,
};
// join_step of the server-list view.
inline constexpr uint8_t JOIN_STEP_SERVER_LIST = 17;
// Rows of the server list shown and chosen (the back item follows them).
inline constexpr int CONNECT_LIST_ROWS = 16;
// Updates the handshake may take before it is given up.
inline constexpr int32_t JOIN_TIMEOUT_FRAMES = 1800;
// Updates the disconnect wait lasts before the client leaves on its own.
inline constexpr int32_t DISCONNECT_TIMEOUT_FRAMES = 300;

// A port typed on the form: decimal digits only, 1 to 65535. False (port unchanged)
// for anything else.
bool parse_port_text(const char* text, uint16_t& port);

// Registers the connect screen's draw section.
void install_connect_screens();
// The connect screen's draw section; true when the pointer is drawn after it.
bool draw_connect_screen(Game_Scene& scene, float cx, float cy);
