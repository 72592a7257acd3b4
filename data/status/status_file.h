#pragma once
// The status parameter file of one machine variant: a text-block file read from
// the archive "trchara" into a _PLAYERSTATUS. Top-level "key value" lines set the
// machine's values; sections set the cameras, the three weapons, the eight attacks,
// the eight boosts and the ten motion groups.
//
// Every section parser keeps one working record that is never reset, and the file
// parser keeps its _PLAYERSTATUS between files: a section inherits what it does not
// set from the previous section of its kind, and a variant file read after another
// with the same parser inherits what it does not set from that file.
#include "data/status/status_records.h"
#include "data/text_block.h"

#include <string_view>

class Camera_parameter_node final : public ModelImportBase {
public:
    _CAMERASET record = default_camera_set();
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// Shared by the main, sub and close weapon sections.
class Weapon_parameter_node final : public ModelImportBase {
public:
    _WEAPONDATA record{};
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

class Attack_parameter_node final : public ModelImportBase {
public:
    _ATTACKDATA record = default_attack_data();
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

class Boost_parameter_node final : public ModelImportBase {
public:
    _BOOSTDATA record{};
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

// One motion group: 17 entries set by "motion_set" lines.
class State_parameter_node final : public ModelImportBase {
public:
    _MOTIONSET group[MOTION_GROUP_ENTRIES]{};
    bool open_block(const Token_list&, Line_pos&, Line_pos) override { return decline_block(); }
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
};

class Player_status_file final : public ModelImportBase {
public:
    Player_status_file();

    // Reads the entry from "trchara" and copies the working record (all 10,100
    // bytes) to out. False, out untouched, when the text cannot be loaded.
    bool load(std::string_view entry_name, _PLAYERSTATUS& out);
    // The parse half of load, on lines already read; label names the file in messages.
    void parse_text(const Text_lines& lines, std::string_view label, _PLAYERSTATUS& out);

    const _PLAYERSTATUS& working() const { return status_; }

    bool open_block(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;
    bool read_line(const Token_list& tokens, Line_pos& cursor, Line_pos end) override;

private:
    // Values the player logic divides by or indexes with, checked once the file is
    // read, each bad one reported in one line: the maximum armour and boost energy
    // (below 1 read as 1), the hit weight (not a number above 0 read as 1.0), each
    // weapon's attack number and each attack's follow-up (outside 0 to 8 read as 0,
    // none) and the shots of a volley (above ATTACK_MAX_SHOTS_PER_VOLLEY cut to it).
    void keep_values_usable(std::string_view label);

    _PLAYERSTATUS status_;
    Camera_parameter_node camera_;
    Weapon_parameter_node weapon_;
    Attack_parameter_node attack_;
    Boost_parameter_node boost_;
    State_parameter_node motion_;
};
