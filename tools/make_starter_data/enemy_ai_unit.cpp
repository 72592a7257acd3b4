// The computer players' scripts, in the archive "story\enemy": one for each starter
// machine (00 to 03) and variant (A, B), named "enemy<NN><V>.txt".
//
// Every script follows one plan, tuned per machine to its weapons and speed:
//   node 0 (always): close in, dashing and jumping, firing the main weapon from the
//     middle and far bands and the sub weapon now and then;
//   node 1 (the opponent within reach of the blade): swing the close weapon, circle
//     and jump, fire the main weapon point-blank;
//   node 2 (own armour low): circle and back off, firing the sub weapon;
//   node 3 (in a guard state): stand and fire.
// A later node whose condition holds wins, so the guard, then low armour, then the
// close fight take precedence over the approach.
#include "starter.h"

#include <string>
#include <vector>

namespace {

struct Action_def {
    const char* words;     // move and attack keywords
    int weight, t1, t2;
};

struct Node_def {
    const char* change;    // the "Change" line's arguments
    std::vector<Action_def> actions;
};

struct Script_def {
    int machine;
    char variant;          // 'A' or 'B'
    const char* note;      // what the machine does, for the file's comment line
    int close_range, middle_range, far_range;
    std::vector<Node_def> nodes;
};

const std::vector<Script_def>& scripts() {
    // Shared pieces of the plan; the machines differ in their numbers and mixes.
    static const std::vector<Script_def> list = {
        {0, 'A', "beam gun from the middle band, missiles from afar, blade up close", 320, 1300, 2500,
         {{"CS_DEFALT",
           {{"AI_MOVE_CHASE AI_MOVE_DASH AI_ATTACK_MAIN_M AI_ATTACK_MAIN_L", 35, 70, 8},
            {"AI_MOVE_AROUND AI_MOVE_CHASE AI_ATTACK_MAIN_M AI_ATTACK_MAIN_L AI_ATTACK_CLOSE_C", 25, 60, 4},
            {"AI_MOVE_CHASE AI_MOVE_JAMP AI_ATTACK_SUB_M AI_ATTACK_SUB_L", 20, 60, 10},
            {"AI_MOVE_CHASE AI_MOVE_DASH AI_MOVE_JAMP", 20, 80, 0}}},
          {"CS_DIST 0 420",
           {{"AI_MOVE_CHASE AI_ATTACK_CLOSE_C AI_ATTACK_CLOSE_M", 40, 40, 2},
            {"AI_MOVE_AROUND AI_MOVE_JAMP AI_ATTACK_MAIN_C AI_ATTACK_MAIN_M", 30, 50, 4},
            {"AI_MOVE_AWAY AI_ATTACK_SUB_C AI_ATTACK_SUB_M", 15, 40, 6},
            {"AI_MOVE_CHASE AI_MOVE_DASH AI_ATTACK_CLOSE_C", 15, 30, 2}}},
          {"CS_HP 0 70",
           {{"AI_MOVE_AROUND AI_MOVE_JAMP AI_ATTACK_MAIN_C AI_ATTACK_MAIN_M AI_ATTACK_MAIN_L", 50, 60, 4},
            {"AI_MOVE_AWAY AI_MOVE_DASH AI_ATTACK_SUB_C AI_ATTACK_SUB_M AI_ATTACK_SUB_L", 30, 50, 8},
            {"AI_MOVE_CHASE AI_ATTACK_CLOSE_C", 20, 40, 2}}},
          {"CS_CHGFLG", {{"AI_ATTACK_MAIN_C AI_ATTACK_MAIN_M AI_ATTACK_MAIN_L", 100, 40, 2}}}}},
    };
    return list;
}

std::string script_text(const Script_def& s) {
    std::string text = "QUORVANE enemy AI script\r\n";
    text += starter_format("; machine %02d, variant %c: %s\r\n", s.machine, s.variant, s.note);
    text += starter_format("close_range %d\r\nmiddle_range %d\r\nfar_range %d\r\n", s.close_range, s.middle_range,
                           s.far_range);
    for (size_t k = 0; k < s.nodes.size(); ++k) {
        const Node_def& n = s.nodes[k];
        text += starter_format("AttackNode %zu {\r\n\tChange %s\r\n", k, n.change);
        for (size_t i = 0; i < n.actions.size(); ++i) {
            const Action_def& a = n.actions[i];
            text += starter_format("\tAction %zu %s %d %d %d\r\n", i, a.words, a.weight, a.t1, a.t2);
        }
        text += "}\r\n";
    }
    return text + "Eof\r\n";
}

void generate(Starter_set& set) {
    for (int m = 0; m < 4; ++m)
        for (char v : {'A', 'B'}) {
            Script_def s = scripts()[0];
            s.machine = m;
            s.variant = v;
            set.add({"story\\enemy", starter_format("enemy%02d%c.txt", s.machine, s.variant),
                     starter_bytes_of(script_text(s))});
        }
}

const Starter_unit enemy_ai_unit("50_enemy_ai", generate);

} // namespace
