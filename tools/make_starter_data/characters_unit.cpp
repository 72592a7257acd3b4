// The starter machines' data files, all in the archive "trchara": for each of the
// machines 00 to 03 its character definition ("filelist_NN.txt"), its status
// parameter files for the types A to D (a later type sets only what differs from the
// one before, since one parser reads a character's types in turn), its voice list and
// voice configurations, the voice clips (synthesised here, Ogg Vorbis), and the
// colour-set textures.
//
// The four machines share the frame of the machine unit (skeleton, skin, motions)
// and wear models of their own build ("chara0N.mqo" ...). The attacks of types A and
// B, taken together, fire a shot of every shot family (the table FAMILY_SHOTS); two of
// them (01 A and 03 B) carry a frontal shield as their sub weapon instead. Types C and
// D carry the rest of the shot kinds (later_types), so that the roster fires every
// kind a machine can. Everything comes from fixed tables and fixed arithmetic, so
// every run writes the same bytes.
#include "starter.h"

#include "data/image.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr long VOICE_RATE = 22050;

std::string two_digits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

// ---- voice clips -------------------------------------------------------------

// One syllable of a synthetic machine voice: a buzzing source gliding in pitch,
// shaped by two resonances gliding from one vowel to another.
struct Syllable {
    double seconds;
    double pitch_from, pitch_to;   // Hz
    double f1_from, f2_from;       // formants at the start, Hz
    double f1_to, f2_to;           // and at the end
    double loudness;               // 0..1
};

struct Clip_def {
    const char* kind;              // file name part: "charaNN_<kind>.ogg"
    int buffers;
    std::vector<Syllable> syllables;
};

// A two-pole resonator (band-pass) whose centre can move each sample.
struct Resonator {
    double y1 = 0, y2 = 0;
    double step(double x, double centre, double bandwidth) {
        const double r = std::exp(-PI * bandwidth / VOICE_RATE);
        const double c = 2.0 * r * std::cos(2.0 * PI * centre / VOICE_RATE);
        const double y = (1.0 - r) * x + c * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The clips every machine speaks; vowels by their two formants.
const std::vector<Clip_def>& clip_specs() {
    constexpr double A1 = 780, A2 = 1250, E1 = 480, E2 = 1900, I1 = 300, I2 = 2300, O1 = 520, O2 = 900,
                     U1 = 340, U2 = 820;
    static const std::vector<Clip_def> list = {
        {"attack_a", 2, {{0.08, 190, 230, A1, A2, A1, A2, 0.9}, {0.10, 230, 200, A1, A2, E1, E2, 1.0}}},
        {"attack_b", 2, {{0.18, 210, 160, E1, E2, I1, I2, 1.0}}},
        {"damage_a", 1, {{0.16, 160, 110, U1, U2, O1, O2, 0.9}}},
        {"damage_b", 1, {{0.14, 180, 120, A1, A2, U1, U2, 0.9}}},
        {"down", 1, {{0.45, 170, 70, A1, A2, O1, O2, 0.8}}},
        {"win", 1,
         {{0.10, 180, 200, I1, I2, E1, E2, 0.8}, {0.10, 200, 240, A1, A2, A1, A2, 0.9},
          {0.22, 240, 300, O1, O2, A1, A2, 1.0}}},
        {"lose", 1, {{0.30, 140, 100, O1, O2, U1, U2, 0.7}, {0.25, 100, 80, U1, U2, U1, U2, 0.5}}},
        {"select", 1, {{0.10, 200, 220, E1, E2, E1, E2, 0.9}, {0.16, 220, 260, O1, O2, A1, A2, 1.0}}},
        {"hello", 1, {{0.10, 190, 210, E1, E2, E1, E2, 0.8}, {0.18, 210, 170, O1, O2, U1, U2, 0.9}}},
        {"help", 1, {{0.12, 230, 260, E1, E2, A1, A2, 1.0}, {0.12, 260, 230, A1, A2, U1, U2, 1.0}}},
    };
    return list;
}

// Samples of a clip at a pitch scale (the machine's voice), mono, -1..1.
std::vector<float> voice_samples(const Clip_def& clip, double pitch_scale) {
    std::vector<float> out;
    double phase = 0.0;
    Resonator r1, r2;
    size_t total = 0;
    for (const Syllable& s : clip.syllables) {
        const size_t n = static_cast<size_t>(s.seconds * VOICE_RATE);
        for (size_t i = 0; i < n; ++i, ++total) {
            const double k = static_cast<double>(i) / static_cast<double>(n);
            const double pitch = (s.pitch_from + (s.pitch_to - s.pitch_from) * k) * pitch_scale;
            phase += pitch / VOICE_RATE;
            phase -= std::floor(phase);
            const double buzz = 2.0 * phase - 1.0;   // a sawtooth: rich in harmonics
            const double f1 = s.f1_from + (s.f1_to - s.f1_from) * k;
            const double f2 = s.f2_from + (s.f2_to - s.f2_from) * k;
            double v = r1.step(buzz, f1, 90.0) * 1.0 + r2.step(buzz, f2, 120.0) * 0.6;
            // A slow ring modulation gives the voice its machine colour.
            v *= 0.75 + 0.25 * std::sin(2.0 * PI * 55.0 * static_cast<double>(total) / VOICE_RATE);
            const double edge = std::fmin(1.0, std::fmin(k / 0.08, (1.0 - k) / 0.15));
            out.push_back(static_cast<float>(v * s.loudness * edge));
        }
    }
    // The resonators' gain depends on the formants: bring every clip to one peak.
    float peak = 0.0f;
    for (float v : out) peak = std::fmax(peak, std::fabs(v));
    if (peak > 0.0f)
        for (float& v : out) v *= 0.6f / peak;
    return out;
}

// ---- machines ---------------------------------------------------------------

struct Colour {
    uint8_t r, g, b;
};

// One shot kind of every shot family: the kind the starter attacks fire for it. Taken
// together the machines' attacks fire every family at least once.
struct Family_shot {
    std::string_view family;
    int32_t kind;
};

constexpr Family_shot FAMILY_SHOTS[] = {
    {"effect carrier", 63},        // a shrinking flash
    {"bullet", 1},                 // a plain bullet
    {"blast", 4},                  // an explosion
    {"floor item", 36},            // a repair pick-up
    {"zone", 57},                  // the slowing field
    {"trail missile", 24},         // a homing missile
    {"bone-mounted", 2},           // a blade between two bones
    {"ground crawler", 20},        // a whirlwind that chases its target
    {"mesh shot", 21},             // a slow homing orb
    {"spawner", 25},               // a formation launcher
    {"inert", 22},                 // a decoy, gone on its first update
};

consteval int32_t family_kind(std::string_view family) {
    for (const Family_shot& f : FAMILY_SHOTS)
        if (f.family == family) return f.kind;
    throw "no such shot family";   // stops the build
}

// Status lines shared by the machines: the motion table of the frame they all wear.
std::string motion_sections() {
    // Lower-body animation of each movement code 0..16.
    const char* move[17] = {"stand", "walk", "walk", "walk", "walk", "jump", "damage", "jump", "jump",
                            "jump",  "jump", "jump", "stand", "dash", "dash", "dash", "dash"};
    auto entry = [](int index, const char* a, int value_a, int start_a, const char* b, int value_b, int start_b) {
        return "\tmotion_set " + std::to_string(index) + " \"" + a + "\" " + std::to_string(value_a) + " " +
               std::to_string(start_a) + " \"" + b + "\" " + std::to_string(value_b) + " " + std::to_string(start_b) +
               "\r\n";
    };
    std::string text = "MotionParameter 0 {\r\n";
    for (int i = 0; i < 17; ++i) text += entry(i, move[i], 0, 0, move[i], 0, 0);
    text += "}\r\n";
    // Attacks 1 to 8: the legs keep moving, the upper body attacks. The close-range
    // weapon's swing (attack 2) lights the thruster flame (trail record 0) and sweeps
    // the blade's ribbon (trail record 1).
    for (int g = 1; g <= 8; ++g) {
        text += "MotionParameter " + std::to_string(g) + " {\r\n";
        for (int i = 0; i < 17; ++i) text += entry(i, move[i], 0, 0, "attack1", g == 2 ? 3 : 0, 0);
        text += "}\r\n";
    }
    // Reactions and poses 0x900 to 0x910; provocations keep their length in start B.
    const char* react[17] = {"damage", "damage", "damage", "damage", "damage", "jump", "damage", "damage", "stand",
                             "stand",  "win",    "damage", "win",    "win",    "win",  "win",    "win"};
    text += "MotionParameter 9 {\r\n";
    for (int i = 0; i < 17; ++i) text += entry(i, react[i], 0, 0, react[i], 0, i >= 14 ? 90 : 0);
    return text + "}\r\n";
}

// A weapon section. Sections are written whole: a section starts from what the
// previous section of its kind left (in this file or the variant read before), so
// only a full section says exactly what the weapon is.
struct Weapon {
    const char* section;           // "MainWeaponParameter", "SubWeaponParameter", "CloseWeaponParameter"
    int max_energy, use_energy, min_nam;
    int motion;                    // the attack number the weapon starts
    const char* flg;               // SK_*
    const char* name;              // SN_*
};

std::string weapon_section(const Weapon& w) {
    return starter_format("%s {\r\n\tmax_energy %d\r\n\tuse_energy %d\r\n\tmin_nam %d\r\n\tmotion %d\r\n\tflg %s\r\n"
                          "\tname %s\r\n}\r\n",
                          w.section, w.max_energy, w.use_energy, w.min_nam, w.motion, w.flg, w.name);
}

// An attack section, every field written. Volleys fall on the frames that are
// multiples of shot_time inside the firing phase (shot_start to shot_end); each
// starter attack starts its phase on such a frame, before its stop_time, so it fires.
struct Attack {
    int number;
    const char* flg1;
    const char* flg2;
    int stop_time, shot_next, st_time, ed_time;
    int32_t shot_kind;
    int shot_effect;
    int shot_attack, shot_se;
    double shot_size, shot_weight;
    int shot_blow, shot_speed;
    int shot_fire, shot_start, shot_time, shot_end;
    int angle_x, angle_y, dangle_x, dangle_y;
    const char* bone1;
    const char* bonev1;
    const char* bone2;
    const char* bonev2;
};

std::string attack_section(const Attack& a) {
    std::string text = starter_format("AttackParameter %d {\r\n\tflg1 %s\r\n\tflg2 %s\r\n\tstop_time %d\r\n"
                                      "\tshot_next %d\r\n\tst_time %d\r\n\ted_time %d\r\n\tshot_kind %d\r\n"
                                      "\tshot_effect %d\r\n\tshot_attack %d\r\n\tshot_se %d\r\n",
                                      a.number, a.flg1, a.flg2, a.stop_time, a.shot_next, a.st_time, a.ed_time,
                                      a.shot_kind, a.shot_effect, a.shot_attack, a.shot_se);
    text += starter_format("\tshot_size %.1f\r\n\tshot_weight %.1f\r\n\tshot_blow %d\r\n\tshot_speed %d\r\n"
                           "\tshot_fire %d\r\n\tshot_start %d\r\n\tshot_time %d\r\n\tshot_end %d\r\n",
                           a.shot_size, a.shot_weight, a.shot_blow, a.shot_speed, a.shot_fire, a.shot_start,
                           a.shot_time, a.shot_end);
    text += starter_format("\tshot_angleX %d\r\n\tshot_angleY %d\r\n\tshot_dangleX %d\r\n\tshot_dangleY %d\r\n",
                           a.angle_x, a.angle_y, a.dangle_x, a.dangle_y);
    text += starter_format("\tbone1 \"%s\"\r\n\tbonev1 \"%s\"\r\n\tbone2 \"%s\"\r\n\tbonev2 \"%s\"\r\n}\r\n", a.bone1,
                           a.bonev1, a.bone2, a.bonev2);
    return text;
}

// The close-range weapon every machine carries: a blade from the right hand to the
// gun's bone (attack 2).
const Weapon CLOSE_BLADE = {"CloseWeaponParameter", 0, 0, 0, 2, "SK_CLOSE", "SN_NONAME"};
const Attack BLADE_SWING = {2,  "TM_CLOSE TM_CHARAVEL", "TM_MOVESTOP TM_DASHATTACK",
                            36, 0, 0, 0, family_kind("bone-mounted"), 0, 150, 5, 1.0, 1.0, 60, 0,
                            1,  8, 8, 21, 0, 0, 0, 0, "hand_r", "gun", "", ""};

// The ribbon trail of the blade (trail record 1): while a motion asks for it in the
// firing phase of an attack, a ribbon sweeps between the gun's bone at the blade's root
// and the blade's tip, wearing the ribbon texture of shot model 15.
std::string blade_ribbon_section() {
    return "BoostParameter 1 {\r\n\tflg 2\r\n\tmax_zoom 1.0\r\n\tmodel1 15\r\n\tmodel2 0\r\n"
           "\tpoint_bone \"gun\"\r\n\tvector_bone \"blade_tip\"\r\n}\r\n";
}

// The lines of a machine's body size: the height of its eye point above its feet, of
// its head above that point, and its radius, written at the machines' scale.
std::string body_size(double mid_hight, double hit_head, double hit_range) {
    return starter_format("mid_hight %.1f\r\nhit_head %.1f\r\nhit_range %.1f\r\n", mid_hight * MACHINE_SCALE,
                          hit_head * MACHINE_SCALE, hit_range * MACHINE_SCALE);
}

// The cameras and the boost; the same for every machine. The cameras stand where they
// see the machine the same way at its scale.
std::string camera_and_boost_sections() {
    const auto at = [](double y, double z) { return starter_format("0 %.1f %.1f", y * MACHINE_SCALE, z * MACHINE_SCALE); };
    return "CameraParameter 0 {\r\n\tcamera_pos " + at(100, -75) + "\r\n\tcamera_view " + at(50, 150) +
           "\r\n}\r\nCameraParameter 1 {\r\n\tcamera_pos " + at(140, -160) + "\r\n\tcamera_view " + at(60, 220) +
           "\r\n}\r\nCameraParameter 2 {\r\n\tcamera_pos " + at(70, -30) + "\r\n}\r\n"
           "BoostParameter 0 {\r\n\tflg 1\r\n\tmax_zoom 1.5\r\n\tmodel1 10\r\n\tmodel2 11\r\n"
           "\tpoint_bone \"mune\"\r\n\tvector_bone \"kosi\"\r\n}\r\n" +
           blade_ribbon_section();
}

// A variant's status file after its header line. The first variant of a machine is
// written whole: its values, cameras, boost, main and sub weapon, the shared blade,
// its attacks and the motion table. A later variant is read by the same parser after
// the first, so it writes only the values, weapons and attacks that differ.
struct Status_def {
    std::string values;            // top-level lines
    std::vector<Weapon> weapons;
    std::vector<Attack> attacks;
};

struct Variant_def {
    char letter;                   // 'a' .. 'd'
    const char* label;             // CP932
    Status_def status;
};

Weapon main_weapon(int max_energy, int use_energy, const char* name) {
    return {"MainWeaponParameter", max_energy, use_energy, 1, 1, "SK_RELOAD", name};
}

Weapon sub_weapon(int max_energy, const char* name) {
    return {"SubWeaponParameter", max_energy, 1, 1, 3, "SK_NORELOAD", name};
}

std::string status_body(const Status_def& s, bool first) {
    std::string text = s.values;
    if (first) text += camera_and_boost_sections();
    for (const Weapon& w : s.weapons) text += weapon_section(w);
    if (first) text += weapon_section(CLOSE_BLADE);
    for (const Attack& a : s.attacks) text += attack_section(a);
    if (first) text += motion_sections();
    return text;
}

struct Machine_def {
    int number;                    // also names its files: "chara<NN>.mqo", "status<NN>_a.txt", ...
    double pitch_scale;
    std::vector<Variant_def> variants;
    std::vector<std::vector<Colour>> colours;  // per colour set, one per material
};

const Attack MISSILE_VOLLEY = {3, "TM_SHOT TM_LOCKON", "TM_STOPCANCEL", 30, 0, 0, 0, 7, 0, 120, 7, 1.0, 1.0, 50,
                               20, 1, 10, 10, 11, 0, 0, 0, 0, "mune", "mune", "", ""};

// The frontal shield some machines carry as their sub weapon. Its attack changes the
// guard state instead of firing: the shot kind names the state (4, the frontal guard
// that absorbs hits from ahead) and the damage its points, which are also the frames
// it lasts. The attack fires once, on frame 6, and the shield recharges: a new one
// is ready about nine seconds after the last was raised.
constexpr int FRONTAL_GUARD = 4;
constexpr int SHIELD_POINTS = 240;
const Weapon SHIELD = {"SubWeaponParameter", 480, 480, 1, 3, "SK_RELOAD", "SN_OBONSHIELD"};
const Attack RAISE_SHIELD = {3, "TM_STATUSCHG", "TM_NONE", 24, 0, 0, 0, FRONTAL_GUARD, 0, SHIELD_POINTS, 0, 1.0, 1.0,
                             0, 0, 1, 6, 6, 7, 0, 0, 0, 0, "mune", "mune", "", ""};

const char* const TYPE_A = "\x83\x5E\x83\x43\x83\x76" "A";   // タイプA
const char* const TYPE_B = "\x83\x5E\x83\x43\x83\x76" "B";

// ---- types C and D: the rest of the arsenal ---------------------------------------
//
// Types A and B carry one shot kind of each family; types C and D carry the others, so
// that the roster as a whole fires every shot kind the machines can fire (the kinds
// that only shots, wrecks or the match's item drops make follow from these). Each type
// has three weapons: the main weapon starts attack 1, the close-range weapon attack 2
// and the sub weapon attack 3; holding the button through an attack's window hands
// over to a follow-up (attack 4 after 1, 6 after 2, 7 after 3), and some follow-ups
// pass straight on to one more (attack 5 after 4) as soon as the button is let go.

// One attack of a later type. Its firing phase starts on frame 4 (frame 6 for a
// close-range attack, whose shot follows a bone for the phase) and lasts `phase`
// frames; a follow-up window opens two frames after it and stays open six frames.
struct Type_attack {
    int number;
    int32_t kind;
    const char* flg1;
    int next;                      // attack taken in the window (0: none)
    int damage, speed, blow;
    int angle_x;                   // aim above (negative) or below the sight line, degrees
    const char* bone1;
    const char* bonev1;
    int effect = 0;                // effect sub-kind requested with each volley
    int se = 0;
    double size = 1.0;
    int phase = 1;
};

Attack type_attack(const Type_attack& t) {
    const bool close = std::string_view(t.flg1).find("TM_CLOSE") != std::string_view::npos;
    const int start = close ? 6 : 4;
    const int end = start + t.phase;
    const int st = end + 2, ed = st + 6;
    const int stop = t.next ? ed + 6 : end + 14;
    return {t.number, t.flg1, close ? "TM_MOVESTOP" : "TM_NONE", stop, t.next, t.next ? st : 0, t.next ? ed : 0,
            t.kind, t.effect, t.damage, t.se, t.size, 1.0, t.blow, t.speed, 1, start, start, end, t.angle_x,
            0, 0, 0, t.bone1, t.bonev1, "", ""};
}

// The status-change attack of the hard guard: guard state 1 for the given frames, in
// which hits from every side are absorbed.
constexpr int HARD_GUARD = 1;
Attack hard_guard(int number, int frames) {
    return {number, "TM_STATUSCHG", "TM_NONE", 20, 0, 0, 0, HARD_GUARD, 0, frames, 0, 1.0, 1.0,
            0, 0, 1, 6, 6, 7, 0, 0, 0, 0, "mune", "mune", "", ""};
}

const char* const TYPE_C = "\x83\x5E\x83\x43\x83\x76" "C";
const char* const TYPE_D = "\x83\x5E\x83\x43\x83\x76" "D";

struct Later_type {
    int machine;
    char letter;
    const char* values;            // a later type is read after B: it sets its own values
    Weapon main, sub;
    std::vector<Type_attack> attacks;
    std::vector<Attack> fixed;     // attacks written as they stand
};

const std::vector<Later_type>& later_types() {
    static const std::vector<Later_type> list = {
        // 00 C, assault: homing rifle rounds ending in a tailed beam; a beam sword that
        // throws a wave; shoulder cannons whose beam ends in a heat vent.
        {0, 'c', "max_hp 950\r\nmove_speed 6.5\r\ndash_speed 15.0\r\n",
         main_weapon(60, 6, "SN_ASSAULTRIFLE"), sub_weapon(3, "SN_DLASER"),
         {{1, 64, "TM_SHOT TM_LOCKON TM_RAPIDOK", 4, 50, 30, 15, 0, "gun", "gun"},
          {4, 60, "TM_SHOT TM_LOCKON TM_BOTOUT", 5, 40, 25, 15, 0, "gun", "gun"},
          {5, 11, "TM_SHOT TM_LOCKSHOT", 0, 80, 40, 30, 0, "gun", "gun", 102, 3},
          {2, 72, "TM_CLOSE TM_RAPIDOK", 6, 160, 0, 60, 0, "hand_r", "blade_tip", 0, 5, 1.0, 24},
          {6, 40, "TM_SHOT TM_LOCKSHOT", 0, 90, 25, 40, 0, "hand_r", "hand_r", 0, 5},
          {3, 23, "TM_SHOT TM_RAPIDOK", 7, 12, 30, 10, 0, "mune", "mune", 103, 21},
          {7, 0, "TM_SHOT", 0, 0, 0, 0, 0, "mune", "mune", 115, 0}},
         {}},
        // 00 D, grenadier: sticky mines, set off by its own cluster bombs, and grenades;
        // a claw on a tether and a charged fist.
        {0, 'd', "max_hp 1050\r\nmove_speed 5.8\r\ndash_speed 14.0\r\n",
         main_weapon(24, 6, "SN_STICKYBOMB"), sub_weapon(3, "SN_CLUSTERBOMB"),
         {{1, 54, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 4, 120, 16, 40, -20, "hand_l", "hand_l"},
          {4, 3, "TM_SHOT TM_LOCKSHOT", 0, 100, 18, 40, -20, "gun", "gun", 0, 21},
          {2, 42, "TM_SHOT TM_LOCKON TM_RAPIDOK", 6, 110, 25, 50, 0, "deadman", "deadman", 0, 5},
          {6, 13, "TM_CLOSE", 0, 140, 0, 60, 0, "hand_l", "hand_l", 0, 5, 1.0, 14},
          {3, 28, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 7, 150, 18, 50, -25, "hand_l", "hand_l", 0, 24},
          {7, 18, "TM_SHOT TM_LOCKSHOT", 0, 130, 20, 50, -15, "gun", "gun", 0, 21}},
         {}},
        // 01 C, siege: rockets and a mortar; a spark fist and a stamping kick; rollers
        // and a carpet of fire.
        {1, 'c', "max_hp 1350\r\nmove_speed 4.2\r\ndash_speed 11.0\r\n",
         main_weapon(30, 10, "SN_DBAZOOKA"), sub_weapon(3, "SN_PLASMABOMB"),
         {{1, 15, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 4, 160, 25, 60, 0, "gun", "gun", 0, 21},
          {4, 69, "TM_SHOT TM_LOCKSHOT", 0, 140, 22, 50, -35, "mune", "mune", 0, 24},
          {2, 17, "TM_CLOSE TM_RAPIDOK", 6, 150, 0, 70, 0, "hand_r", "hand_r", 0, 5, 1.0, 12},
          {6, 44, "TM_CLOSE", 0, 120, 0, 60, 0, "foot_r", "foot_r", 0, 5, 1.0, 18},
          {3, 66, "TM_SHOT TM_LOCKON TM_RAPIDOK", 7, 80, 12, 40, -10, "kosi", "kosi", 0, 24},
          {7, 76, "TM_SHOT TM_LOCKSHOT", 0, 70, 14, 40, 0, "kosi", "kosi"}},
         {}},
        // 01 D, bulwark: homing mortar shells and a cluster missile; a spark palm and a
        // hard guard; a full-repair drop and a gun pod.
        {1, 'd', "max_hp 1500\r\nmove_speed 4.0\r\ndash_speed 10.5\r\n",
         main_weapon(30, 10, "SN_MEGALAUNCHER"), sub_weapon(2, "SN_ONIGIRI"),
         {{1, 6, "TM_SHOT TM_LOCKON TM_RAPIDOK", 4, 150, 22, 50, -30, "gun", "gun", 0, 21},
          {4, 52, "TM_SHOT TM_LOCKSHOT", 0, 300, 30, 40, 0, "mune", "mune", 0, 27},
          {2, 12, "TM_CLOSE TM_RAPIDOK", 6, 140, 0, 60, 0, "hand_l", "hand_l", 0, 5, 1.0, 12},
          {3, 37, "TM_SHOT TM_RAPIDOK", 7, 0, 6, 0, -30, "hand_l", "hand_l", 0, 24},
          {7, 56, "TM_SHOT TM_LOCKON", 0, 40, 20, 0, -20, "mune", "mune", 0, 28}},
         {hard_guard(6, 150)}},
        // 02 C, hunter: three kinds of homing missile in one burst; a returning blade and
        // a short shot; a chasing whirlwind and a jumping mine.
        {2, 'c', "max_hp 820\r\nmove_speed 7.2\r\ndash_speed 16.5\r\n",
         main_weapon(24, 6, "SN_HOMINGLASER"), sub_weapon(3, "SN_TORNADO"),
         {{1, 8, "TM_SHOT TM_LOCKON TM_RAPIDOK", 4, 90, 22, 30, -10, "mune", "mune", 0, 27},
          {4, 27, "TM_SHOT TM_LOCKON TM_BOTOUT", 5, 80, 22, 30, -10, "mune", "mune", 0, 27},
          {5, 29, "TM_SHOT TM_LOCKON", 0, 80, 22, 30, -10, "mune", "mune", 0, 27},
          {2, 19, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 6, 120, 20, 60, 0, "hand_r", "hand_r", 0, 5},
          {6, 39, "TM_SHOT TM_LOCKSHOT", 0, 100, 30, 40, 0, "gun", "gun", 0, 5},
          {3, 61, "TM_SHOT TM_LOCKON TM_RAPIDOK", 7, 110, 8, 40, 0, "foot_r", "foot_r", 0, 25},
          {7, 59, "TM_SHOT TM_LOCKON", 0, 150, 10, 50, -15, "hand_l", "hand_l", 0, 24}},
         {}},
        // 02 D, dancer: straight missiles in three waves; a ring of flame and a decoy
        // flare; a blade that circles its head and a fan of missiles.
        {2, 'd', "max_hp 780\r\nmove_speed 7.5\r\ndash_speed 17.0\r\n",
         main_weapon(40, 5, "SN_LASERGUN"), sub_weapon(2, "SN_BLADESHIELD"),
         {{1, 33, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 4, 70, 28, 25, 0, "gun", "gun", 0, 27},
          {4, 45, "TM_SHOT TM_LOCKSHOT TM_BOTOUT", 5, 70, 28, 25, 0, "gun", "gun", 0, 27},
          {5, 55, "TM_SHOT TM_LOCKSHOT", 0, 90, 30, 30, 0, "gun", "gun", 107, 27},
          {2, 68, "TM_SHOT TM_RAPIDOK", 6, 60, 0, 50, 0, "kosi", "kosi", 0, 5},
          {6, 32, "TM_SHOT", 0, 0, 0, 0, 0, "kosi", "kosi", 116, 0},
          {3, 71, "TM_SHOT TM_RAPIDOK", 7, 60, 0, 30, 0, "face", "face", 0, 23},
          {7, 34, "TM_SHOT TM_LOCKON", 0, 70, 0, 30, -20, "mune", "mune", 0, 27}},
         {}},
        // 03 C, artillery: a model missile followed by two homing ones; the blade; a
        // walking decoy that blows up and a formation of nine.
        {3, 'c', "max_hp 1100\r\nmove_speed 5.4\r\ndash_speed 12.5\r\n",
         main_weapon(30, 6, "SN_MISSILE"), sub_weapon(3, "SN_HOMINGMINE"),
         {{1, 43, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 4, 100, 24, 40, 0, "mune", "mune", 0, 27},
          {4, 46, "TM_SHOT TM_LOCKON TM_BOTOUT", 5, 80, 22, 30, -10, "mune", "mune", 0, 27},
          {5, 67, "TM_SHOT TM_LOCKON", 0, 90, 22, 30, -10, "mune", "mune", 0, 27},
          {3, 9, "TM_SHOT TM_LOCKON TM_RAPIDOK", 7, 160, 14, 50, -20, "hand_l", "hand_l", 0, 24},
          {7, 26, "TM_SHOT TM_LOCKSHOT", 0, 60, 35, 20, 0, "gun", "gun", 0, 3}},
         {BLADE_SWING}},
        // 03 D, lancer: an instant beam, a missile that follows its sight line and one
        // that spins before it dashes; the blade, then a shock wave round the machine; a
        // bouncing shot and a slowing sphere.
        {3, 'd', "max_hp 1000\r\nmove_speed 6.0\r\ndash_speed 13.5\r\n",
         main_weapon(30, 10, "SN_TLASER"), sub_weapon(3, "SN_SONICBOOM"),
         {{1, 41, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 4, 120, 0, 40, 0, "gun", "gun", 0, 3},
          {4, 58, "TM_SHOT TM_LOCKSHOT TM_BOTOUT", 5, 90, 25, 30, 0, "mune", "mune", 0, 27},
          {5, 47, "TM_SHOT TM_LOCKON", 0, 100, 20, 40, -20, "mune", "mune", 0, 27},
          {3, 38, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", 7, 90, 25, 30, 0, "gun", "gun", 0, 41},
          {7, 16, "TM_SHOT TM_LOCKON", 0, 80, 20, 40, 0, "gun", "gun", 123, 28},
          {2, 2, "TM_CLOSE TM_CHARAVEL TM_RAPIDOK", 6, 150, 0, 60, 0, "hand_r", "gun", 0, 5, 1.0, 13},
          {6, 14, "TM_SHOT", 0, 120, 0, 80, 0, "kosi", "kosi", 0, 45}},
         {}},
    };
    return list;
}

// The status of a later type: its values, main and sub weapon and its attacks (the
// close-range weapon, the cameras and the motion table are those of type A).
Variant_def later_variant(const Later_type& t) {
    Status_def status{t.values, {t.main, t.sub}, t.fixed};
    for (const Type_attack& a : t.attacks) status.attacks.push_back(type_attack(a));
    return {t.letter, t.letter == 'c' ? TYPE_C : TYPE_D, status};
}

// The roster with every machine's later types after its first two.
std::vector<Machine_def> with_later_types(std::vector<Machine_def> list) {
    for (Machine_def& m : list)
        for (const Later_type& t : later_types())
            if (t.machine == m.number) m.variants.push_back(later_variant(t));
    return list;
}

// Every machine's move_acc is above its move_dec: on the floor a speed at or below the
// deceleration stops, so a standing machine whose first step gave less would never walk.
const std::vector<Machine_def>& machines() {
    static const std::vector<Machine_def> list = with_later_types({
        // Machine 00, the standard frame. A: beam gun and missiles; B: lighter and
        // faster with a rapid-fire gun that hands over to the missiles.
        {0,
         1.0,
         {{'a', TYPE_A,
           {"max_hp 1000\r\ndash_energy 600\r\n" +
            body_size(55, 55, 25) + "hit_weight 1.0\r\n"
            "angle_dy 0.25\r\nangle_dx 0.25\r\nlockon_length 2500\r\nstop_wait 0.8\r\n"
            "move_speed 6.0\r\nmove_acc 0.6\r\nmove_dec 0.4\r\ndash_speed 14.0\r\ndash_acc 1.2\r\n"
            "jump_acc 0.9\r\njump_speed 12.0\r\nf_move_speed 5.0\r\nf_move_acc 0.3\r\nf_move_dec 0.1\r\n"
            "f_dash_speed 12.0\r\nf_dash_acc 0.8\r\nclose_l_range 300\r\nclose_s_range 120\r\n"
            "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 4\r\nf_move_use 2\r\n"
            "dash_se 10\r\njump_se 11\r\nwalk_se 12\r\nwalk_se_time 20\r\n",
            {main_weapon(60, 10, "SN_BEAMGUN"), sub_weapon(4, "SN_MISSILE")},
            {{1, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", "TM_NONE", 20, 1, 4, 16, family_kind("bullet"), 0, 60, 3, 1.0, 1.0,
              20, 40, 1, 4, 4, 5, 0, 0, 0, 0, "gun", "gun", "gun", "gun"},
             BLADE_SWING, MISSILE_VOLLEY}}},
          {'b', TYPE_B,
           {"max_hp 800\r\nmove_speed 7.5\r\ndash_speed 16.0\r\n",
            {main_weapon(120, 4, "SN_GATLINGGUN")},
            {{1, "TM_SHOT TM_LOCKSHOT TM_RAPIDOK", "TM_NONE", 20, 3, 4, 16, family_kind("bullet"), 0, 25, 3, 1.0, 1.0,
              10, 40, 1, 4, 4, 5, 0, 0, 0, 0, "gun", "gun", "gun", "gun"}}}}},
         {{{200, 205, 215}, {60, 62, 70}, {60, 230, 150}, {80, 200, 255}},
          {{200, 60, 50}, {70, 40, 40}, {255, 200, 60}, {255, 120, 40}},
          {{60, 90, 200}, {40, 40, 70}, {150, 230, 255}, {120, 160, 255}},
          {{230, 190, 40}, {60, 60, 40}, {255, 255, 200}, {255, 230, 90}}}},
        // Machine 01, heavy plates. A: a bazooka whose shells burst and a frontal shield;
        // B: a formation launcher and supply drops of repair kits (tossed ahead, they
        // fall to the floor).
        {1,
         0.72,
         {{'a', "\x95\x57\x8F\x80",  // 標準
           {"max_hp 1400\r\ndash_energy 450\r\n" +
            body_size(58, 55, 28) + "hit_weight 1.4\r\n"
            "lockon_length 3000\r\nstop_wait 1.0\r\n"
            "move_speed 4.5\r\nmove_acc 0.4\r\nmove_dec 0.3\r\ndash_speed 11.0\r\ndash_acc 0.9\r\n"
            "jump_acc 0.7\r\njump_speed 10.0\r\nf_move_speed 4.0\r\nf_move_acc 0.2\r\nf_move_dec 0.1\r\n"
            "f_dash_speed 10.0\r\nf_dash_acc 0.6\r\nclose_l_range 280\r\nclose_s_range 110\r\n"
            "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 5\r\nf_move_use 3\r\n"
            "dash_se 13\r\njump_se 11\r\nwalk_se 14\r\nwalk_se_time 26\r\n",
            {main_weapon(30, 10, "SN_GBAZOOKA"), SHIELD},
            {{1, "TM_SHOT TM_LOCKSHOT", "TM_MOVESTOP", 40, 0, 0, 0, family_kind("blast"), 0, 180, 21, 1.2, 1.0, 70, 25,
              1, 12, 12, 13, 0, 0, 0, 0, "gun", "gun", "", ""},
             BLADE_SWING, RAISE_SHIELD}}},
          {'b', TYPE_B,
           {"max_hp 1300\r\nmove_speed 4.0\r\n",
            {main_weapon(20, 10, "SN_LARTILLERY"), sub_weapon(2, "SN_ONIGIRI")},
            {{1, "TM_SHOT TM_LOCKSHOT", "TM_MOVESTOP TM_DASHSTOP", 48, 0, 0, 0, family_kind("spawner"), 0, 90, 22, 1.0,
              1.0, 30, 30, 1, 16, 16, 17, -20, 0, 0, 0, "mune", "mune", "", ""},
             {3, "TM_SHOT", "TM_NONE", 30, 0, 0, 0, family_kind("floor item"), 0, 0, 24, 1.0, 1.0, 0, 6, 1, 10, 10, 11,
              -30, 0, 0, 0, "hand_l", "hand_l", "", ""}}}}},
         {{{90, 110, 80}, {40, 50, 35}, {230, 120, 40}, {255, 150, 60}},
          {{150, 140, 120}, {70, 60, 50}, {90, 230, 255}, {90, 200, 255}}}},
        // Machine 02, slim and quick. A: a whirlwind that runs along the floor to its
        // target and a slowing field that opens where the machine stands; B: homing
        // missiles, and holding the button after them drops a decoy (attack 4).
        {2,
         1.25,
         {{'a', TYPE_A,
           {"max_hp 850\r\ndash_energy 700\r\n" +
            body_size(52, 52, 22) + "hit_weight 0.8\r\n"
            "angle_dy 0.3\r\nangle_dx 0.3\r\nlockon_length 2200\r\nstop_wait 0.6\r\n"
            "move_speed 7.0\r\nmove_acc 0.8\r\nmove_dec 0.7\r\ndash_speed 16.0\r\ndash_acc 1.5\r\n"
            "jump_acc 1.0\r\njump_speed 13.0\r\nf_move_speed 6.0\r\nf_move_acc 0.4\r\nf_move_dec 0.1\r\n"
            "f_dash_speed 14.0\r\nf_dash_acc 1.0\r\nclose_l_range 320\r\nclose_s_range 130\r\n"
            "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 3\r\nf_move_use 2\r\n"
            "dash_se 15\r\njump_se 16\r\nwalk_se 12\r\nwalk_se_time 16\r\n",
            {main_weapon(40, 10, "SN_TORNADO"), sub_weapon(2, "SN_GFIELD")},
            {{1, "TM_SHOT TM_LOCKON", "TM_NONE", 36, 0, 0, 0, family_kind("ground crawler"), 0, 110, 25, 1.0, 1.0, 40,
              12, 1, 8, 8, 9, 0, 0, 0, 0, "foot_r", "foot_r", "", ""},
             BLADE_SWING,
             {3, "TM_SHOT", "TM_MOVESTOP", 40, 0, 0, 0, family_kind("zone"), 0, 0, 26, 1.0, 1.0, 0, 0, 1, 12, 12, 13, 0,
              0, 0, 0, "kosi", "kosi", "", ""}}}},
          {'b', TYPE_B,
           {"max_hp 800\r\n",
            {main_weapon(24, 6, "SN_MISSILE2")},
            {{1, "TM_SHOT TM_LOCKON TM_RAPIDOK", "TM_NONE", 30, 4, 6, 24, family_kind("trail missile"), 0, 100, 27, 1.0,
              1.0, 40, 24, 2, 6, 6, 7, -10, -10, 0, 20, "mune", "mune", "", ""},
             {4, "TM_SHOT", "TM_NONE", 16, 0, 0, 0, family_kind("inert"), 0, 0, 28, 1.0, 1.0, 0, 4, 1, 4, 4, 5, 0, 180,
              0, 0, "kosi", "kosi", "", ""}}}}},
         {{{230, 235, 240}, {90, 160, 200}, {255, 90, 120}, {140, 255, 220}},
          {{40, 45, 55}, {20, 20, 25}, {255, 60, 60}, {255, 80, 40}},
          {{180, 230, 120}, {60, 90, 40}, {255, 255, 255}, {200, 255, 120}}}},
        // Machine 03, deep plates. A: slow homing orbs and a turret; B: a three-way
        // plasma spread followed by a flash when the button is let go (attack 5), and a
        // frontal shield in place of the turret.
        {3,
         0.88,
         {{'a', TYPE_A,
           {"max_hp 1150\r\ndash_energy 550\r\n" +
            body_size(56, 54, 26) + "hit_weight 1.2\r\n"
            "lockon_length 2800\r\nstop_wait 0.9\r\n"
            "move_speed 5.2\r\nmove_acc 0.5\r\nmove_dec 0.35\r\ndash_speed 12.5\r\ndash_acc 1.0\r\n"
            "jump_acc 0.8\r\njump_speed 11.0\r\nf_move_speed 4.5\r\nf_move_acc 0.3\r\nf_move_dec 0.1\r\n"
            "f_dash_speed 11.0\r\nf_dash_acc 0.7\r\nclose_l_range 290\r\nclose_s_range 115\r\n"
            "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 4\r\nf_move_use 2\r\n"
            "dash_se 17\r\njump_se 11\r\nwalk_se 14\r\nwalk_se_time 22\r\n",
            {main_weapon(30, 10, "SN_ENERGYBALL"), sub_weapon(2, "SN_FTURRET")},
            {{1, "TM_SHOT TM_LOCKON", "TM_NONE", 36, 0, 0, 0, family_kind("mesh shot"), 0, 140, 30, 1.0, 1.0, 40, 8, 1,
              10, 10, 11, 0, 0, 0, 0, "gun", "gun", "", ""},
             BLADE_SWING,
             {3, "TM_SHOT", "TM_STOPCANCEL", 30, 0, 0, 0, 30, 0, 40, 31, 1.0, 1.0, 10, 10, 1, 10, 10, 11, -30, 0, 0, 0,
              "mune", "mune", "", ""}}}},
          {'b', TYPE_B,
           {"max_hp 1050\r\nmove_speed 5.8\r\n",
            {main_weapon(45, 3, "SN_PLASMAGUN"), SHIELD},
            {{1, "TM_SHOT TM_LOCKSHOT TM_BOTOUT", "TM_NONE", 24, 5, 4, 20, family_kind("bullet"), 0, 45, 32, 1.0, 1.0,
              15, 36, 3, 4, 4, 5, 0, -8, 0, 8, "gun", "gun", "", ""},
             RAISE_SHIELD,
             {5, "TM_SHOT", "TM_NONE", 16, 0, 0, 0, family_kind("effect carrier"), 0, 0, 33, 2.0, 1.0, 0, 0, 1, 4, 4, 5,
              0, 0, 0, 0, "gun", "gun", "", ""}}}}},
         {{{150, 110, 200}, {50, 40, 70}, {255, 220, 120}, {220, 160, 255}},
          {{210, 200, 180}, {90, 80, 70}, {80, 200, 255}, {255, 200, 120}},
          {{70, 70, 80}, {30, 30, 35}, {255, 60, 200}, {255, 100, 220}},
          {{240, 130, 60}, {80, 50, 30}, {120, 255, 180}, {255, 180, 90}}}},
    });
    return list;
}

const char* const MATERIALS[] = {"armor", "frame", "visor", "glow"};

std::string prefix(const Machine_def& m) { return "chara" + two_digits(m.number); }

int voice_id(const Machine_def& m, size_t clip) { return 1000 + 100 * m.number + static_cast<int>(clip); }

std::string texture_name(const Machine_def& m, const char* material, size_t set) {
    return prefix(m) + "_" + material + "_" + std::to_string(set) + ".png";
}

std::string definition_text(const Machine_def& m) {
    const std::string p = prefix(m);
    std::string text = "QUORVANE character definition\r\n"
                       "Character_NO " + std::to_string(m.number) + "\r\n"
                       "Character_Version 1\r\n";
    for (const Variant_def& v : m.variants) {
        const char upper = static_cast<char>(v.letter - 'a' + 'A');
        text += std::string("Character_Status") + upper + " \"" + v.label + "\" \"status" + two_digits(m.number) + "_" +
                v.letter + ".txt\"\r\n";
    }
    // Every machine has its own models and hit model on the shared skeleton, skin and
    // motions of the frame.
    text += "Character_mqo \"model\" \"" + p + ".mqo\"\r\n"
            "Character_mki \"skeleton\" \"chara00.mki\"\r\n"
            "Character_mkm \"motions\" \"chara00.mkm\"\r\n"
            "Character_mix \"motion index\" \"chara00.mix\"\r\n"
            "Character_hit \"hit model\" \"" + p + "_hit.mqo\"\r\n"
            "Character_m_mqo \"middle model\" \"" + p + "_m.mqo\"\r\n"
            "Character_m_mki \"middle skeleton\" \"chara00_m.mki\"\r\n"
            "Character_s_mqo \"far model\" \"" + p + "_s.mqo\"\r\n"
            "Character_s_mki \"far skeleton\" \"chara00_s.mki\"\r\n";
    text += "Character_CVList \"voices\" \"" + p + "_cv.txt\"\r\n";
    for (const Variant_def& v : m.variants) {
        const char upper = static_cast<char>(v.letter - 'a' + 'A');
        text += std::string("Character_CV") + upper + " \"voices " + upper + "\" \"" + p + "_cv" + v.letter +
                ".txt\"\r\n";
    }
    for (size_t s = 0; s < m.colours.size(); ++s) {
        text += "CharactorTexterFileList " + std::to_string(s) + " {\r\n";
        for (const char* material : MATERIALS)
            text += std::string("\t\"") + material + ".png\" \"" + texture_name(m, material, s) + "\"\r\n";
        // Even sets show the crest, odd ones the plain emblem.
        text += std::string("\tObjectSelecter \"emblem\" \"") + (s % 2 == 0 ? "crest" : "default") + "\"\r\n}\r\n";
    }
    return text + "Eof\r\n";
}

std::string status_text(const Variant_def& v, bool first) {
    return "QUORVANE status parameters\r\n" + status_body(v.status, first) + "Eof\r\n";
}

std::string voice_list_text(const Machine_def& m) {
    std::string text = "QUORVANE voice list\r\n";
    const auto& clips = clip_specs();
    for (size_t i = 0; i < clips.size(); ++i)
        text += "CVID " + std::to_string(voice_id(m, i)) + " PackName \"trchara\" FileName \"" + prefix(m) + "_" +
                clips[i].kind + ".ogg\" Buffer " + std::to_string(clips[i].buffers) + "\r\n";
    return text + "Eof\r\n";
}

// Clip numbers in clip_specs() order.
enum { ATTACK_A, ATTACK_B, DAMAGE_A, DAMAGE_B, DOWN, WIN, LOSE, SELECT, HELLO, HELP };

std::string voice_config_text(const Machine_def& m, char variant) {
    struct Line {
        const char* key;
        int manual;
        std::vector<int> clips;
    };
    const bool b = variant == 'b';
    const std::vector<Line> lines = {
        {"M_ATTACK1", 0, b ? std::vector<int>{ATTACK_B} : std::vector<int>{ATTACK_A, ATTACK_B}},
        {"M_ATTACK2", 0, {ATTACK_B}},
        {"M_ATTACK3", 0, {ATTACK_A}},
        {"M_DAMAGE_BACK", 0, {DAMAGE_A, DAMAGE_B}},
        {"M_DAMAGE_LEFT", 0, {DAMAGE_A}},
        {"M_DAMAGE_RIGHT", 0, {DAMAGE_B}},
        {"M_DAMAGE_FRONT", 0, {DAMAGE_A, DAMAGE_B}},
        {"M_DEAD_FRONT", 0, {DOWN}},
        {"M_DROP", 0, {DOWN}},
        {"M_PROVOCATIOM1", 0, {WIN}},
        {"M_CHARASERECT", 0, {SELECT}},
        {"M_CHARASTART1", 0, {SELECT}},
        {"M_CHARASTART2", 0, {HELLO}},
        {"M_CHARASTART3", 0, b ? std::vector<int>{WIN} : std::vector<int>{SELECT}},
        {"M_CHARAVOICE7", 0, {WIN}},
        {"M_WIN1_CV", 0, {WIN}},
        {"M_WIN2_CV", 0, {WIN}},
        {"M_WIN3_CV", 0, {WIN}},
        {"M_LOSE_CV", 0, {LOSE}},
        // Radio phrases are played by key only.
        {"M_CHAT_HELP_CV", 1, {HELP}},
        {"M_CHAT_HELLO_CV", 1, {HELLO}},
        // An entry without clips: its key plays effect 0.
        {"M_CHARAVOICE9", 0, {}},
    };
    std::string text = "QUORVANE voice configuration\r\n";
    for (const Line& l : lines) {
        text += std::string("voice ") + l.key + " " + std::to_string(l.manual) + " " + std::to_string(l.clips.size());
        for (int c : l.clips) text += " " + std::to_string(voice_id(m, static_cast<size_t>(c)));
        text += "\r\n";
    }
    return text + "Eof\r\n";
}

// A 16 x 16 panel texture: the set's colour with darker seams between panels.
std::vector<uint8_t> panel_texture(Colour c, int variation) {
    constexpr int SIZE = 16;
    std::vector<uint8_t> rgba(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const bool seam = (x + variation) % 8 == 0 || (y + 2 * variation) % 8 == 0;
            const int shade = seam ? 160 : 230 + ((x / 4 + y / 4) % 2) * 25;
            uint8_t* p = &rgba[static_cast<size_t>((y * SIZE + x) * 4)];
            p[0] = static_cast<uint8_t>(c.r * shade / 255);
            p[1] = static_cast<uint8_t>(c.g * shade / 255);
            p[2] = static_cast<uint8_t>(c.b * shade / 255);
            p[3] = 255;
        }
    }
    return qv::encode_png_rgba(SIZE, SIZE, rgba.data());
}

void generate(Starter_set& set) {
    int serial = 0xC00000;
    for (const Machine_def& m : machines()) {
        const std::string p = prefix(m);
        set.add({"trchara", "filelist_" + two_digits(m.number) + ".txt", starter_bytes_of(definition_text(m))});
        for (const Variant_def& v : m.variants) {
            set.add({"trchara", "status" + two_digits(m.number) + "_" + v.letter + ".txt",
                     starter_bytes_of(status_text(v, &v == &m.variants.front()))});
            set.add({"trchara", p + "_cv" + v.letter + ".txt", starter_bytes_of(voice_config_text(m, v.letter))});
        }
        set.add({"trchara", p + "_cv.txt", starter_bytes_of(voice_list_text(m))});
        for (const Clip_def& clip : clip_specs())
            set.add({"trchara", p + "_" + clip.kind + ".ogg",
                     encode_ogg(voice_samples(clip, m.pitch_scale), 1, VOICE_RATE, 0.0f, ++serial, {}),
                     qv::Pack_method::stored, true});
        for (size_t s = 0; s < m.colours.size(); ++s)
            for (size_t k = 0; k < std::size(MATERIALS); ++k)
                set.add({"trchara", texture_name(m, MATERIALS[k], s),
                         panel_texture(m.colours[s][k], static_cast<int>(k)), qv::Pack_method::stored, true});
    }
}

const Starter_unit characters_unit("20_characters", generate);

} // namespace
