#pragma once
// Tests on the generated starter data with the starter roster loaded as the server
// loads it (status blocks, no voices), in the build's program folder.
#include "data/chara/character_roster.h"
#include "tests/data/data_test_util.h"

#include <string>

namespace data_test {

// The starter machines 00 to 03.
constexpr int STARTER_MACHINES = 4;

class Starter_roster_test : public Bin_folder_test {
protected:
    void SetUp() override {
        Bin_folder_test::SetUp();
        Null_voice_player server;
        out_ = console_of([&] { loaded_ = roster_.load_all(server); });
    }

    Character_roster roster_;
    int loaded_ = 0;
    std::string out_;   // what the loading printed
};

} // namespace data_test
