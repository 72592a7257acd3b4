#pragma once
// The words that end the start when a data file the game cannot do without could not
// be read: the file named as the player finds it beside the program, and what is
// wrong with it (an archive damaged, or the file missing from the archive and from its
// loose folder).
#include <string>
#include <string_view>

// UTF-8 text for the message box and the console; archive and entry are data names
// (CP932).
std::string missing_data_text(std::string_view archive, std::string_view entry);
