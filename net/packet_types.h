#pragma once
// Message types the transport itself makes or routes. The connection events are
// local: the network event thread puts them on channel 0 and they never travel.
#include <cstdint>

constexpr uint32_t PACKET_TYPE_CONNECT = 3;
constexpr uint32_t PACKET_TYPE_DISCONNECT = 4;
// One fragment of a compressed batch of frame messages, handed to the batch sink.
constexpr uint32_t PACKET_TYPE_SERVER_COMPRESSED = 0xff010009u;

// ---- the messages of one match frame (inside a compressed batch, channel = frame) ----
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_END = 0xff010006u;
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_PLAYER = 0xff010007u;
constexpr uint32_t PACKET_TYPE_SERVER_FRAME_STATUS = 0xff010008u;
// ---- end of the frame messages ----
