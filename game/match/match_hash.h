#pragma once
// The state of a whole match as one hash, and as text: the world's counters, the
// random source's state, then every player in slot (id) order and every shot in id
// order, field by field. Two programs or builds stepping the same match print the
// same lines; two runs that part can be compared with diff.
#include <cstdint>
#include <string>

struct _MATCH;

uint64_t match_state_hash(const _MATCH& match);
std::string match_state_dump(const _MATCH& match);
