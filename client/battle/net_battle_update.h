#pragma once
// The network battle as the scene runs it (states 129, 64 and 65): the load and the
// ready handshake, the battle on the client's lockstep core, and the battle's end with
// the replay-save question. The updates are members of Game_Scene; what is here is
// what tests and the draw read.
#include <cstdint>

// Updates the network load waits before the loader rebuilds the match world, or the
// time they take at 60 updates a second, counted from the match start, whichever ends
// first: on a slow machine, whose updates come slower, the splash is no longer, and
// the load stays well inside the server's bound on it.
constexpr uint32_t NET_LOAD_MIN_FRAMES = 601;
constexpr uint32_t NET_LOAD_SPLASH_MS = (NET_LOAD_MIN_FRAMES * 1000 + 59) / 60;
// The ready message is sent again this long after the last one until the server's comes.
constexpr uint32_t NET_READY_RESEND_MS = 10000;
// No completed frame from the server for this long once the battle is past frame
// NET_FRAME_TIMEOUT_FROM: the client goes back to the title.
constexpr uint64_t NET_FRAME_TIMEOUT_MS = 10000;
constexpr int32_t NET_FRAME_TIMEOUT_FROM = 500;
// Up to that frame the server waits longer for its slow clients (30 s at most before it
// cuts one), so the frame time-out there is longer than any of its own waits: a hold-up
// early in the match does not cost one player the match while the room plays on. A
// server that is gone meanwhile answers no ping either, and is given up sooner for that
// (Server_silence).
constexpr uint64_t NET_EARLY_FRAME_TIMEOUT_MS = 60000;
// The battle's end leaves for the lobby after this many updates when no question is
// on screen (replay saving switched off while it was asked); an open question waits
// for its answer.
constexpr uint32_t NET_BATTLE_END_FRAMES = 600;
// Codes of channel 0 taken in one update at most (the rest wait for the next): one
// while the battle loads, a bounded drain while it runs.
constexpr int NET_CHANNEL0_PER_LOAD_UPDATE = 1;
constexpr int NET_CHANNEL0_PER_UPDATE = 64;
// Entries of the network battle record: four types of each of ten characters.
constexpr int32_t NET_BATTLE_RECORDS = 40;

// Whether the battle leaves for the title: the frame applied last and the time since
// the server's last completed frame; tests shorten both bounds to percent (1 to 100)
// of their length, as they shorten the server's waits.
bool net_frame_timed_out(int32_t applied_frame, uint64_t ms_since_last_frame, uint32_t percent = 100);
// The battle record entry of a machine type and character: type + 4 x character, or
// -1 when that is no entry of the record.
int32_t net_battle_record_index(int32_t type, int32_t character);
