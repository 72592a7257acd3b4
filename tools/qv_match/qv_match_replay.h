#pragma once
// qv_match's replay options: --record DIR keeps the frames a match ran and saves them
// in DIR/log; --play FILE plays a saved replay headless through the network client's
// path and prints the records it builds again after each frame.
#include <cstdint>
#include <string>

struct _MATCH;
struct _REPLAY;
class Replay_recording;

// Saves the recording in folder/log and prints "replay PATH frames=F bytes=B
// record_bytes=R" (R: the raw size of the records kept). False, one line on stderr,
// when it cannot be saved.
bool qv_match_save_recording(Replay_recording& recording, const std::string& folder);

// Reads the replay file (before anything is loaded, so that a refused file prints
// nothing but the one line on stderr naming why). True when it was read.
bool qv_match_read_replay(const std::string& file, _REPLAY& replay);

// Plays a replay that was read into a match whose resources are loaded: "frame F snap
// S" every hash_every frames and on the last, then the "kinds created" line and
// "played frames=F of N". A match that cannot be set up is one line on stderr. The
// exit code.
int qv_match_play(_MATCH& match, _REPLAY& replay, const std::string& file, int64_t hash_every, int64_t max_frames);
