#pragma once
// qv_match's "kinds created" line: every shot kind the run's machines, shots and the
// match itself made (class kinds 0..76 and effect sub-kinds 100..124).
#include <string>

struct _MATCH;

// "kinds created=K,K,..." (ascending, comma-separated, no spaces; "kinds created=" when
// none), read from the match's shot lists, which keep every kind made into them.
std::string qv_match_kinds_line(const _MATCH& match);
