#pragma once
// Program folder and per-user runtime folder.
#include <string>

namespace qv {

// The folder holding the running program, without a trailing '/'; empty on failure.
std::string program_folder();

// Make the program's folder the working folder (data files lie beside the program).
bool chdir_to_program_folder();

// The user's runtime folder for lock files: $XDG_RUNTIME_DIR when it is set and
// writable, else empty.
std::string runtime_folder();

} // namespace qv
