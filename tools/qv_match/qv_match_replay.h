#pragma once
// qv_match's replay options: --record DIR keeps the frames a match ran and saves them
// in DIR/log; --play FILE plays a saved replay headless through the network client's
// path and prints the records it builds again after each frame.
#include <cstdint>
#include <string>

struct _MATCH;
class Replay_recording;

// Saves the recording in folder/log and prints "replay PATH frames=F bytes=B
// record_bytes=R" (R: the raw size of the records kept). False, one line on stderr,
// when it cannot be saved.
bool qv_match_save_recording(Replay_recording& recording, const std::string& folder);

// Plays the replay file into a match whose resources are loaded: "frame F snap S"
// every hash_every frames and on the last, then "played frames=F of N". A file that
// is refused, or whose match cannot be set up, is one line on stderr. The exit code.
int qv_match_play(_MATCH& match, const std::string& file, int64_t hash_every, int64_t max_frames);
