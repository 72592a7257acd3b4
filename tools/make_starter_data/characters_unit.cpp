// The starter machines' data files, all in the archive "trchara": for each machine
// its character definition ("filelist_NN.txt"), its status parameter files (variant
// B of machine 00 sets only what differs from A, since one parser reads a
// character's variants in turn), its voice list and voice configurations, the
// voice clips (synthesised here, Ogg Vorbis), and the colour-set textures.
//
// Machine 00 wears the model of the machine unit ("chara00.*"); machine 01 is a
// heavier sibling on the same frame with its own status, voice and colours, so a
// match can pair two different machines. Everything comes from fixed tables and
// fixed arithmetic, so every run writes the same bytes.
#include "starter.h"

#include "data/image.h"

#include <cmath>
#include <string>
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

struct Variant_def {
    char letter;                   // 'a' .. 'd'
    const char* label;             // CP932
    std::string (*body)();         // the status file after its header line
};

struct Machine_def {
    int number;
    double pitch_scale;
    std::vector<Variant_def> variants;
    std::vector<std::vector<Colour>> colours;  // per colour set, one per material
};

// Status lines shared by the machines: cameras, weapons, attacks, boosts and the
// motion table of the frame both machines wear.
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
    // Attacks 1 to 3: the legs keep moving, the upper body attacks.
    for (int g = 1; g <= 3; ++g) {
        text += "MotionParameter " + std::to_string(g) + " {\r\n";
        for (int i = 0; i < 17; ++i) text += entry(i, move[i], 0, 0, "attack1", g == 2 ? 1 : 0, 0);
        text += "}\r\n";
    }
    // Reactions and poses 0x900 to 0x910; provocations keep their length in start B.
    const char* react[17] = {"damage", "damage", "damage", "damage", "damage", "jump", "damage", "damage", "stand",
                             "stand",  "win",    "damage", "win",    "win",    "win",  "win",    "win"};
    text += "MotionParameter 9 {\r\n";
    for (int i = 0; i < 17; ++i) text += entry(i, react[i], 0, 0, react[i], 0, i >= 14 ? 90 : 0);
    return text + "}\r\n";
}

// The main weapon and its attack (attack 1) differ per machine; the rest is shared.
struct Main_weapon {
    const char* max_energy;
    const char* use_energy;
    const char* name;
    const char* shot_kind;
    const char* shot_next;
    const char* shot_attack;
    const char* shot_blow;
    const char* shot_speed;
};

// A section of the main weapon or of attack 1 is written whole: a section starts
// from what the previous section of its kind left (in this file or the variant read
// before), so only a full section says exactly what the weapon is.
std::string main_weapon_section(const Main_weapon& w) {
    return std::string("MainWeaponParameter {\r\n\tmax_energy ") + w.max_energy + "\r\n\tuse_energy " +
           w.use_energy + "\r\n\tmin_nam 1\r\n\tmotion 1\r\n\tflg SK_RELOAD\r\n\tname " + w.name + "\r\n}\r\n";
}

std::string attack1_section(const Main_weapon& w) {
    return std::string("AttackParameter 1 {\r\n\tflg1 TM_SHOT TM_LOCKSHOT TM_RAPIDOK\r\n\tflg2 TM_NONE\r\n"
                       "\tstop_time 20\r\n\tshot_next ") +
           w.shot_next + "\r\n\tst_time 4\r\n\ted_time 16\r\n\tshot_kind " + w.shot_kind +
           "\r\n\tshot_effect 0\r\n\tshot_attack " + w.shot_attack +
           "\r\n\tshot_se 3\r\n\tshot_size 1.0\r\n\tshot_weight 1.0\r\n\tshot_blow " + w.shot_blow +
           "\r\n\tshot_speed " + w.shot_speed +
           "\r\n\tshot_fire 1\r\n\tshot_start 4\r\n\tshot_time 60\r\n\tshot_end 0\r\n"
           "\tshot_angleX 0\r\n\tshot_angleY 0\r\n\tshot_dangleX 0\r\n\tshot_dangleY 0\r\n"
           "\tbone1 \"gun\"\r\n\tbonev1 \"gun\"\r\n\tbone2 \"gun\"\r\n\tbonev2 \"gun\"\r\n}\r\n";
}

std::string common_sections(const Main_weapon& w) {
    return std::string("CameraParameter 0 {\r\n\tcamera_pos 0 100 -75\r\n\tcamera_view 0 50 150\r\n}\r\n"
                       "CameraParameter 1 {\r\n\tcamera_pos 0 140 -160\r\n\tcamera_view 0 60 220\r\n}\r\n"
                       "CameraParameter 2 {\r\n\tcamera_pos 0 70 -30\r\n}\r\n") +
           main_weapon_section(w) +
           "SubWeaponParameter {\r\n\tmax_energy 4\r\n\tuse_energy 1\r\n\tmotion 3\r\n\tflg SK_NORELOAD\r\n"
           "\tname SN_MISSILE\r\n}\r\n"
           "CloseWeaponParameter {\r\n\tmax_energy 0\r\n\tuse_energy 0\r\n\tmotion 2\r\n\tflg SK_CLOSE\r\n"
           "\tname SN_NONAME\r\n}\r\n" +
           attack1_section(w) +
           "AttackParameter 2 {\r\n\tflg1 TM_CLOSE TM_CHARAVEL\r\n\tflg2 TM_MOVESTOP TM_DASHATTACK\r\n"
           "\tstop_time 36\r\n\tshot_next 0\r\n\tshot_kind 2\r\n\tshot_attack 150\r\n\tshot_se 5\r\n"
           "\tshot_blow 60\r\n\tshot_speed 0\r\n\tshot_start 8\r\n\tshot_time 20\r\n"
           "\tbone1 \"hand_r\"\r\n\tbonev1 \"gun\"\r\n\tbone2 \"hand_r\"\r\n\tbonev2 \"gun\"\r\n}\r\n"
           "AttackParameter 3 {\r\n\tflg1 TM_SHOT TM_LOCKON\r\n\tflg2 TM_STOPCANCEL\r\n\tstop_time 30\r\n"
           "\tshot_kind 7\r\n\tshot_attack 120\r\n\tshot_se 7\r\n\tshot_blow 50\r\n\tshot_speed 20\r\n"
           "\tshot_start 10\r\n\tshot_time 120\r\n\tbone1 \"mune\"\r\n\tbonev1 \"mune\"\r\n}\r\n"
           "BoostParameter 0 {\r\n\tflg 1\r\n\tmax_zoom 1.5\r\n\tmodel1 10\r\n\tmodel2 11\r\n"
           "\tpoint_bone \"mune\"\r\n\tvector_bone \"kosi\"\r\n}\r\n" +
           motion_sections();
}

const Main_weapon MAIN_WEAPON_00A = {"60", "10", "SN_BEAMGUN", "1", "8", "60", "20", "40"};

std::string status_a_00() {
    return "max_hp 1000\r\ndash_energy 600\r\nmid_hight 55\r\nhit_head 55\r\nhit_range 25\r\nhit_weight 1.0\r\n"
           "angle_dy 0.25\r\nangle_dx 0.25\r\nlockon_length 2500\r\nstop_wait 0.8\r\n"
           "move_speed 6.0\r\nmove_acc 0.6\r\nmove_dec 0.8\r\ndash_speed 14.0\r\ndash_acc 1.2\r\n"
           "jump_acc 0.9\r\njump_speed 12.0\r\nf_move_speed 5.0\r\nf_move_acc 0.3\r\nf_move_dec 0.1\r\n"
           "f_dash_speed 12.0\r\nf_dash_acc 0.8\r\nclose_l_range 300\r\nclose_s_range 120\r\n"
           "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 4\r\nf_move_use 2\r\n"
           "dash_se 10\r\njump_se 11\r\nwalk_se 12\r\nwalk_se_time 20\r\n" +
           common_sections(MAIN_WEAPON_00A);
}

// Variant B: lighter and faster with a rapid-fire main weapon; every other value and
// section comes from A.
std::string status_b_00() {
    const Main_weapon rapid = {"120", "4", "SN_GATLINGGUN", "1", "3", "25", "10", "40"};
    return "max_hp 800\r\nmove_speed 7.5\r\ndash_speed 16.0\r\n" + main_weapon_section(rapid) +
           attack1_section(rapid);
}

std::string status_a_01() {
    return "max_hp 1400\r\ndash_energy 450\r\nmid_hight 58\r\nhit_head 55\r\nhit_range 28\r\nhit_weight 1.4\r\n"
           "lockon_length 3000\r\nstop_wait 1.0\r\n"
           "move_speed 4.5\r\nmove_acc 0.4\r\nmove_dec 0.9\r\ndash_speed 11.0\r\ndash_acc 0.9\r\n"
           "jump_acc 0.7\r\njump_speed 10.0\r\nf_move_speed 4.0\r\nf_move_acc 0.2\r\nf_move_dec 0.1\r\n"
           "f_dash_speed 10.0\r\nf_dash_acc 0.6\r\nclose_l_range 280\r\nclose_s_range 110\r\n"
           "dash_ok 1\r\nf_move_ok 1\r\ndash_energy_use 5\r\nf_move_use 3\r\n"
           "dash_se 13\r\njump_se 11\r\nwalk_se 14\r\nwalk_se_time 26\r\n" +
           // A heavier main weapon: a blast shell.
           common_sections({"30", "10", "SN_GBAZOOKA", "4", "12", "180", "70", "25"});
}

const std::vector<Machine_def>& machines() {
    static const std::vector<Machine_def> list = {
        {0,
         1.0,
         {{'a', "\x83\x5E\x83\x43\x83\x76" "A", status_a_00}, {'b', "\x83\x5E\x83\x43\x83\x76" "B", status_b_00}},
         {{{200, 205, 215}, {60, 62, 70}, {60, 230, 150}, {80, 200, 255}},
          {{200, 60, 50}, {70, 40, 40}, {255, 200, 60}, {255, 120, 40}},
          {{60, 90, 200}, {40, 40, 70}, {150, 230, 255}, {120, 160, 255}},
          {{230, 190, 40}, {60, 60, 40}, {255, 255, 200}, {255, 230, 90}}}},
        {1,
         0.72,
         {{'a', "\x95\x57\x8F\x80", status_a_01}},  // 標準
         {{{90, 110, 80}, {40, 50, 35}, {230, 120, 40}, {255, 150, 60}},
          {{150, 140, 120}, {70, 60, 50}, {90, 230, 255}, {90, 200, 255}}}},
    };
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
    // Both machines wear the frame of machine 00.
    text += "Character_mqo \"model\" \"chara00.mqo\"\r\n"
            "Character_mki \"skeleton\" \"chara00.mki\"\r\n"
            "Character_mkm \"motions\" \"chara00.mkm\"\r\n"
            "Character_mix \"motion index\" \"chara00.mix\"\r\n"
            "Character_hit \"hit model\" \"chara00_hit.mqo\"\r\n"
            "Character_m_mqo \"middle model\" \"chara00_m.mqo\"\r\n"
            "Character_m_mki \"middle skeleton\" \"chara00_m.mki\"\r\n"
            "Character_s_mqo \"far model\" \"chara00_s.mqo\"\r\n"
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

std::string status_text(const Variant_def& v) {
    return "QUORVANE status parameters\r\n" + v.body() + "Eof\r\n";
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
                     starter_bytes_of(status_text(v))});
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
