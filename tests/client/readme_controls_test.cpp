// The README's controls table against the default key configuration: every row it
// names is a control the defaults bind, and the keys, buttons and sticks it gives are
// the codes the defaults hold. A README row that swaps two controls, names a wrong
// button or names a control the table here does not know fails.
#include "client/config/game_cfg.h"
#include "client/config/key_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The rows of the table under the line "**Controls**": action, keyboard cell, gamepad cell.
std::vector<std::vector<std::string>> controls_rows() {
    std::ifstream f(QV_SOURCE_DIR "/README.md");
    std::string line;
    bool in_section = false, in_table = false;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(f, line)) {
        if (line.rfind("**Controls**", 0) == 0) in_section = true;
        if (!in_section) continue;
        if (line.rfind("|", 0) != 0) {
            if (in_table) break;
            continue;
        }
        in_table = true;
        std::vector<std::string> cells;
        std::stringstream ss(line.substr(1));
        std::string cell;
        while (std::getline(ss, cell, '|')) cells.push_back(trim(cell));
        if (cells.size() != 3 || cells[0] == "action" || cells[0].rfind("---", 0) == 0) continue;
        rows.push_back(cells);
    }
    return rows;
}

// The codes a cell names, in its order. Keyboard cells: letters and digits, Space,
// Left Shift, the mouse's left, right and middle button, "1 to 9, 0"; gamepad cells:
// "button N" (numbered from 0 as the key screens show them), the left stick (up, left,
// down, right as W A S D), the right stick (its four directions). Keys the game reads
// outside the key configuration (the mouse look, Tab, Esc) and an empty cell name
// none. Parts joined by " / " are read in turn; anything else is an error.
bool cell_codes(const std::string& cell, std::vector<uint8_t>& out) {
    const std::map<std::string, std::vector<uint8_t>> words = {
        {"left button", {INPUT_MOUSE_BUTTON}},
        {"right button", {INPUT_MOUSE_BUTTON + 1}},
        {"middle button", {INPUT_MOUSE_BUTTON + 2}},
        {"Space", {DIK_SPACE}},
        {"Left Shift", {DIK_LSHIFT}},
        {"left stick", {INPUT_AXIS_MINUS + 1, INPUT_AXIS_MINUS + 0, INPUT_AXIS_PLUS + 1, INPUT_AXIS_PLUS + 0}},
        {"right stick", {INPUT_AXIS_MINUS + 4, INPUT_AXIS_MINUS + 3, INPUT_AXIS_PLUS + 4, INPUT_AXIS_PLUS + 3}},
        {"1 to 9, 0", {2, 3, 4, 5, 6, 7, 8, 9, 10, DIK_0}},
        {"mouse", {}},
        {"Tab (held)", {}},
        {"Esc", {}},
        {"", {}},
    };
    std::string rest = cell;
    while (true) {
        const size_t slash = rest.find(" / ");
        std::string part = rest.substr(0, slash);
        // "left / right button": the first half takes the noun of the second.
        if (slash != std::string::npos && part.find(' ') == std::string::npos && part != "Esc") {
            const std::string after = rest.substr(slash + 3);
            const size_t space = after.find(' ');
            if (space != std::string::npos && !std::isdigit(static_cast<unsigned char>(after[space + 1])))
                part += after.substr(space);
        }
        if (const auto w = words.find(part); w != words.end()) {
            out.insert(out.end(), w->second.begin(), w->second.end());
        } else if (part.rfind("button ", 0) == 0 && part.size() > 7 &&
                   std::all_of(part.begin() + 7, part.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            out.push_back(static_cast<uint8_t>(std::stoi(part.substr(7))));
        } else if (std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isupper(c) != 0 || c == ' '; }) &&
                   !part.empty()) {
            // Letters, blank-separated ("W A S D", "E").
            std::stringstream ss(part);
            std::string letter;
            while (ss >> letter) {
                if (letter.size() != 1) return false;
                out.push_back(key_name_to_code(("DIK_" + letter).c_str()));
            }
        } else {
            return false;
        }
        if (slash == std::string::npos) return true;
        rest = rest.substr(slash + 3);
    }
}

struct Control {
    std::vector<uint8_t> keyboard;   // the codes the defaults hold, in the README's order
    std::vector<uint8_t> pad;
};

TEST(Readme, ControlsTableMatchesTheDefaultKeyConfiguration) {
    _KEYCONFIG k;
    default_key_config(k);
    const std::map<std::string, Control> controls = {
        {"move", {{k.key_up, k.key_left, k.key_down, k.key_right}, {k.pad_up, k.pad_left, k.pad_down, k.pad_right}}},
        // The right stick's four directions, whichever way round the defaults put them.
        {"look", {{}, {k.pad_view_up, k.pad_view_left, k.pad_view_down, k.pad_view_right}}},
        {"main weapon", {{k.key_attack1}, {k.pad_attack1}}},
        {"close-range weapon", {{k.key_attack2}, {k.pad_attack2}}},
        {"sub weapon", {{k.key_attack3}, {k.pad_attack3}}},
        {"jump", {{k.key_jump}, {k.pad_jump}}},
        {"dash", {{k.key_dash}, {k.pad_dash}}},
        {"lock on (auto aim)", {{k.key_autoaim}, {k.pad_autoaim}}},
        {"decide / cancel in menus", {{k.key_ok, k.key_cancel}, {k.pad_ok, k.pad_cancel}}},
        {"taunt", {{k.key_radiochat}, {k.pad_radiochat}}},
        {"call for support (tap) / phrase window (hold)", {{k.key_help}, {k.pad_help}}},
        {"radio phrases", {std::vector<uint8_t>(k.radio_keys, k.radio_keys + 10), {}}},
        {"boards (scores)", {{}, {k.pad_tab}}},
        {"pause menu", {{}, {k.pad_esc}}},
    };

    const auto rows = controls_rows();
    ASSERT_FALSE(rows.empty()) << "no controls table in README.md";
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        const auto c = controls.find(row[0]);
        ASSERT_NE(c, controls.end()) << "README.md names a control the defaults do not have: " << row[0];
        seen.push_back(row[0]);
        std::vector<uint8_t> keyboard, pad;
        ASSERT_TRUE(cell_codes(row[1], keyboard)) << "cannot read \"" << row[1] << "\"";
        ASSERT_TRUE(cell_codes(row[2], pad)) << "cannot read \"" << row[2] << "\"";
        EXPECT_EQ(keyboard, c->second.keyboard) << row[1];
        if (row[0] == "look") {
            std::sort(pad.begin(), pad.end());
            std::vector<uint8_t> held = c->second.pad;
            std::sort(held.begin(), held.end());
            EXPECT_EQ(pad, held) << row[2];
        } else {
            EXPECT_EQ(pad, c->second.pad) << row[2];
        }
    }
    // Every control the defaults bind has its row.
    for (const auto& [name, control] : controls)
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << "README.md has no row " << name;
}

} // namespace
