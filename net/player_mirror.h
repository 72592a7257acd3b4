#pragma once
// The client's copy of the server's registry, kept up to date from the lobby
// messages. Keys are player ids.
#include "net/packet.h"

class Player_Manager;

// Apply one lobby message (server hello, join, player entry, leave, player list) to
// the mirror. Messages of other types are not for the mirror and leave it alone.
// A message with a count above twelve or a player id outside 0..63 is refused whole
// with one line. True when the message was one of the five and was taken.
bool mirror_lobby_message(Player_Manager& mirror, const PacketData& p);
