// The computer players' scripts, in the archive "story\enemy": one for each starter
// machine (00 to 03) and variant (A to D), named "enemy<NN><V>.txt".
//
// Every script follows one plan, tuned per machine to its weapons, speed and armour
// (the table TUNINGS):
//   node 0 (always; in effect beyond the middle band): circle the opponent and fire
//     from afar, spiral in, now and then the sub weapon or a straight run;
//   node 1 (within the middle band): close in, dashing and jumping, firing the main
//     weapon, circling with the sub weapon;
//   node 2 (within reach of the blade): swing the close weapon, circle and jump with
//     the main weapon point-blank, back off with the sub weapon;
//   node 3 (own armour low): keep moving sideways and back, firing, and use the sub
//     weapon more.
// A machine whose sub weapon is a frontal shield raises it to close in through the
// middle band, and its node 3 holds while a guard is up instead: it presses forward
// behind the shield, firing, and swings the close weapon once there.
// A later node whose condition holds wins, so low armour (or the raised shield), then
// the close fight, then the middle band take precedence. The plan circles before it closes in from afar:
// the AI steers straight at its opponent and knows nothing of the stage, and a
// straight run across a starter stage's pit or abyss is a fall.
#include "starter.h"

#include <string>
#include <vector>

namespace {

struct Action_def {
    std::string words;     // move and attack keywords
    int weight, t1, t2;
};

struct Node_def {
    std::string change;    // the "Change" line's arguments
    std::vector<Action_def> actions;
};

struct Script_def {
    int machine;
    char variant;          // 'A' to 'D'
    std::string note;      // what the machine does, for the file's comment line
    int close_range, middle_range, far_range;
    std::vector<Node_def> nodes;
};

// What sets one machine's script apart.
struct Tuning {
    int machine;
    char variant;
    const char* note;
    int close_range, middle_range, far_range;
    int reach;             // the close fight starts within this distance
    int low_armour;        // gauge (0..255) at or below which the machine turns evasive (a shield
                           // machine has no such node: 0)
    int far_sub;           // weight of the sub weapon from afar (of 100)
    int dash;              // weight of the dashing run in the middle band
    int close_swing;       // weight of the close weapon in the close fight
    const char* sub_near;  // band of the sub weapon in the close fight: "C" or "" (none)
    int hold;              // frames of a firing action (its T1)
    bool shield = false;   // the sub weapon raises a frontal shield (guard state 4)
};

std::string flags(const char* kind, const char* bands) {
    std::string out;
    for (const char* b = bands; *b; ++b) out += std::string(" AI_ATTACK_") + kind + "_" + *b;
    return out;
}

Script_def plan(const Tuning& t) {
    const int h = t.hold;
    const std::string main_far = flags("MAIN", "L"), main_mid = flags("MAIN", "M"), main_near = flags("MAIN", "C");
    const std::string sub_far = flags("SUB", "ML"), sub_mid = flags("SUB", "M"), sub_near = flags("SUB", t.sub_near);
    const std::string close = flags("CLOSE", "C");
    // A shield is raised more often in the middle band than other sub weapons are fired.
    const int mid_sub = t.shield ? 40 : 20;
    Script_def s{t.machine, t.variant, t.note, t.close_range, t.middle_range, t.far_range, {}};
    s.nodes.push_back(
        {"CS_DEFALT",
         {{"AI_MOVE_AROUND" + main_far + main_mid, 100 - t.far_sub - 15, h, 4},
          {"AI_MOVE_AROUND AI_MOVE_JAMP" + sub_far, t.far_sub, h, 6},
          {"AI_MOVE_CHASE AI_MOVE_JAMP", 15, 20, 0}}});
    s.nodes.push_back(
        {"CS_DIST 0 " + std::to_string(t.middle_range),
         {{"AI_MOVE_CHASE AI_MOVE_DASH" + main_mid, t.dash, 40, 10},
          {"AI_MOVE_AROUND AI_MOVE_CHASE" + main_mid + main_near + close, 100 - mid_sub - t.dash, h, 4},
          {(t.shield ? "AI_MOVE_CHASE" : "AI_MOVE_AROUND AI_MOVE_JAMP") + sub_mid, mid_sub, h, 6}}});
    s.nodes.push_back(
        {"CS_DIST 0 " + std::to_string(t.reach),
         {{"AI_MOVE_CHASE" + close, t.close_swing, 40, 2},
          {"AI_MOVE_AROUND AI_MOVE_JAMP" + main_near, 85 - t.close_swing, h, 4},
          {"AI_MOVE_AWAY AI_MOVE_JAMP" + sub_near + main_near, 15, 40, 4}}});
    if (t.shield) {
        s.nodes.push_back(
            {"CS_CHGFLG",
             {{"AI_MOVE_CHASE AI_MOVE_DASH" + main_mid + main_near + close, 50, h, 4},
              {"AI_MOVE_CHASE" + close, 30, 40, 2},
              {"AI_MOVE_AROUND AI_MOVE_JAMP" + main_near + main_mid, 20, h, 4}}});
        return s;
    }
    s.nodes.push_back(
        {"CS_HP 0 " + std::to_string(t.low_armour),
         {{"AI_MOVE_AROUND AI_MOVE_AWAY AI_MOVE_JAMP" + main_near + main_mid + main_far, 45, h, 4},
          {"AI_MOVE_AROUND AI_MOVE_DASH" + sub_far + sub_near, 35, h, 6},
          {"AI_MOVE_CHASE" + close, 20, 40, 2}}});
    return s;
}

// The machines: 00 standard (beam gun or rapid-fire gun, missiles), 01 heavy
// (bazooka and a shield, or a formation launcher and repair drops), 02 quick (a
// whirlwind along the floor or homing missiles, and a slowing field where it stands),
// 03 deep (homing orbs and a turret, or a plasma spread and a shield).
const Tuning TUNINGS[] = {
    {0, 'A', "beam gun at every range, missiles from the middle and far bands, blade up close",
     320, 1300, 2600, 420, 70, 15, 30, 40, "C", 60},
    {0, 'B', "rapid-fire gun held on its target, missiles now and then, blade up close",
     320, 1200, 2600, 420, 80, 10, 35, 40, "C", 70},
    {1, 'A', "bazooka shells from the middle band, closing in behind its shield, a heavy blade",
     300, 1400, 3000, 400, 0, 10, 25, 45, "C", 60, true},
    {1, 'B', "formation launcher; repair drops when hurt; blade up close",
     300, 1400, 3000, 400, 90, 5, 25, 45, "", 60},
    {2, 'A', "whirlwinds along the floor, a slowing field up close, fast blade work",
     340, 1100, 2200, 460, 60, 5, 40, 50, "C", 50},
    {2, 'B', "homing missiles from afar, a slowing field up close, fast blade work",
     340, 1200, 2200, 460, 60, 5, 35, 45, "C", 50},
    {3, 'A', "slow homing orbs, a turret set down in the middle band, blade up close",
     300, 1300, 2800, 400, 70, 15, 25, 40, "C", 60},
    {3, 'B', "plasma spread in the middle band, its shield raised to close in, blade up close",
     300, 1200, 2800, 400, 0, 10, 30, 40, "C", 60, true},
    // Types C and D.
    {0, 'C', "homing rifle and tailed beam, shoulder cannons from afar, beam sword up close",
     320, 1300, 2600, 420, 70, 20, 30, 45, "C", 60},
    {0, 'D', "sticky mines and grenades, cluster bombs that set the mines off, claw and fist up close",
     360, 1200, 2400, 460, 70, 20, 25, 45, "C", 60},
    {1, 'C', "rockets and a mortar from the middle band, rollers from afar, spark fist up close",
     300, 1400, 3000, 400, 80, 20, 25, 45, "C", 60},
    {1, 'D', "homing shells and a cluster missile, a repair drop and a gun pod, spark palm and hard guard",
     300, 1400, 3000, 400, 90, 20, 20, 45, "", 60},
    {2, 'C', "homing missiles from afar, a chasing whirlwind, a returning blade up close",
     380, 1200, 2400, 480, 60, 20, 35, 50, "C", 50},
    {2, 'D', "straight missiles, a circling blade and a fan of missiles, a ring of fire up close",
     340, 1100, 2200, 460, 60, 20, 40, 50, "C", 50},
    {3, 'C', "model and homing missiles, a walking bomb and a formation of nine, blade up close",
     300, 1300, 2800, 400, 70, 20, 25, 40, "C", 60},
    {3, 'D', "instant beam and two missiles, a bouncing shot and a slowing sphere, blade up close",
     300, 1300, 2800, 400, 70, 20, 25, 40, "C", 60},
};

std::string script_text(const Script_def& s) {
    std::string text = "QUORVANE enemy AI script\r\n";
    text += starter_format("; machine %02d, variant %c: %s\r\n", s.machine, s.variant, s.note.c_str());
    text += starter_format("close_range %d\r\nmiddle_range %d\r\nfar_range %d\r\n", s.close_range, s.middle_range,
                           s.far_range);
    for (size_t k = 0; k < s.nodes.size(); ++k) {
        const Node_def& n = s.nodes[k];
        text += starter_format("AttackNode %zu {\r\n\tChange %s\r\n", k, n.change.c_str());
        for (size_t i = 0; i < n.actions.size(); ++i) {
            const Action_def& a = n.actions[i];
            text += starter_format("\tAction %zu %s %d %d %d\r\n", i, a.words.c_str(), a.weight, a.t1, a.t2);
        }
        text += "}\r\n";
    }
    return text + "Eof\r\n";
}

void generate(Starter_set& set) {
    for (const Tuning& t : TUNINGS) {
        const Script_def s = plan(t);
        set.add({"story\\enemy", starter_format("enemy%02d%c.txt", s.machine, s.variant),
                 starter_bytes_of(script_text(s))});
    }
}

const Starter_unit enemy_ai_unit("50_enemy_ai", generate);

} // namespace
