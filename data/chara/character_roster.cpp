/*
 * Builds one heap record per character from its definition file and keeps it in a slot array
 * indexed by the number read from that file. Loading runs definition first, then status blocks,
 * then voices, because the later steps take their file names from the definition. The record
 * enters its slot only once complete, so a rejected load leaves the slot as it was. The lookups
 * all go through one bounds-checked accessor and hand out pointers into records the roster still
 * owns.
 */
#include "data/chara/character_roster.h"

#include "data/status/status_file.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <algorithm>
#include <string>

namespace {

// The returned string is a temporary that lives until the end of the full print statement, which
// is why its c_str() can be passed straight to the console call.
std::string utf8(std::string_view cp932) { return qv::cp932_to_utf8(cp932); }

// Reports configuration ids that the character's voice list does not register:
// they play nothing of this character (or another sound registered under that id).
void check_voice_ids(const cv_cfg& config, const cv_file& list) {
    // This only reports: the configuration keeps its unlisted ids. An entry with count 3 can print
    // up to three lines.
    for (const _VOICEENTRY& e : config.entries) {
        for (int32_t i = 0; i < e.count; ++i) {
            const bool listed = std::any_of(list.files.begin(), list.files.end(),
                                            [&](const _VOICEFILE& f) { return f.id == e.ids[i]; });
            if (!listed)
                qv::console_printf("voice configuration %s: voice id %d is not in the voice list %s\n",
                                   utf8(config.label).c_str(), e.ids[i], utf8(list.label).c_str());
        }
    }
}

void load_voices(Character_entry& entry, Voice_player& sound) {
    const _CHARFILE_DATA& d = entry.definition;
    cv_file list;
    if (!load_voice_list(list, d.cv_list.file)) {
        qv::console_printf("character %d: voice list \"%s\" could not be read; no voices\n", d.character_no,
                           utf8(d.cv_list.file).c_str());
        return;
    }
    list.register_voices(sound);
    for (int v = 0; v < STATUS_VARIANTS; ++v) {
        // The test is on has_status, not variant_loaded, so a variant whose status file was
        // refused still gets its voice configuration.
        if (d.has_status[v] != 1 || d.cv[v].file[0] == 0) continue;  // a variant without voices
        if (!load_voice_config(entry.voices[v], d.cv[v].file)) {
            qv::console_printf("character %d: voice configuration \"%s\" could not be read\n", d.character_no,
                               utf8(d.cv[v].file).c_str());
            continue;
        }
        check_voice_ids(entry.voices[v], list);
    }
}

} // namespace

int Character_roster::load_character_files(std::string_view definition_name, Voice_player& sound) {
    auto entry = std::make_unique<Character_entry>();
    entry->definition.clear();
    Chara_file definition_parser;
    if (!definition_parser.load(definition_name, entry->definition)) return -1;
    const _CHARFILE_DATA& d = entry->definition;
    const int32_t c = d.character_no;
    // This must come before any indexing: the definition can carry numbers up to 255, while slots
    // end at 13.
    if (c < 0 || c >= CHARACTER_SLOTS) {
        qv::console_printf("character definition %s: character number %d has no slot (0 to %d); skipped\n",
                           utf8(definition_name).c_str(), c, CHARACTER_SLOTS - 1);
        return -1;
    }
    if (slots_[static_cast<size_t>(c)])
        qv::console_printf("character definition %s: character %d was loaded before; this one replaces it\n",
                           utf8(definition_name).c_str(), c);

    // Declared outside the loop because a fresh parser per variant would lose the inherited
    // values; the order A to D therefore affects the result.
    Player_status_file status_parser;
    for (int v = 0; v < STATUS_VARIANTS; ++v) {
        if (d.has_status[v] != 1) continue;
        if (status_parser.load(d.status[v].file, entry->status[v])) {
            // Damage, gauges and handicaps divide by the armour maximum: a block without
            // armour is never offered.
            if (entry->status[v].max_hp <= 0) {
                qv::console_printf("character %d: status file \"%s\" gives no armour (max_hp %d); variant %c is left out\n",
                                   c, utf8(d.status[v].file).c_str(), entry->status[v].max_hp, 'A' + v);
                continue;
            }
            // Set only after both the read and the armour check pass. A refused block stays in the
            // record, so code reading it through character() must test this flag first.
            entry->variant_loaded[v] = 1;
            ++entry->variant_count;
        } else {
            // An empty block must never be offered: its armour maximum would be 0.
            qv::console_printf("character %d: status file \"%s\" could not be read; variant %c is left out\n", c,
                               utf8(d.status[v].file).c_str(), 'A' + v);
        }
    }
    entry->colour_count = static_cast<uint8_t>(d.colour_set_count);
    if (sound.available() && sound.voices_on()) load_voices(*entry, sound);
    // Moving in destroys any earlier record of this number, so pointers previously returned for it
    // dangle.
    slots_[static_cast<size_t>(c)] = std::move(entry);
    return c;
}

int Character_roster::load_all(Voice_player& sound) {
    int loaded = 0;
    for (const char* name : CHARACTER_DEFINITION_FILES)
        if (load_character_files(name, sound) >= 0) ++loaded;
    // Counts accepted files: two files giving the same number add 2 but fill one slot.
    return loaded;
}

const Character_entry* Character_roster::character(int32_t number) const {
    if (number < 0 || number >= CHARACTER_SLOTS) return nullptr;
    return slots_[static_cast<size_t>(number)].get();
}

const _PLAYERSTATUS* Character_roster::status(int32_t number, int32_t variant) const {
    const Character_entry* e = character(number);
    if (!e || variant < 0 || variant >= STATUS_VARIANTS || !e->variant_loaded[variant]) return nullptr;
    return &e->status[variant];
}

const cv_cfg* Character_roster::voices(int32_t number, int32_t variant) const {
    const Character_entry* e = character(number);
    if (!e || variant < 0 || variant >= STATUS_VARIANTS) return nullptr;
    // Unlike status(), this ignores variant_loaded, so a non-null result does not mean the variant
    // is playable.
    return &e->voices[variant];
}

uint8_t Character_roster::variant_count(int32_t number) const {
    const Character_entry* e = character(number);
    return e ? e->variant_count : 0;
}

Machine_variants Character_roster::playable_variants() const {
    Machine_variants out{};
    for (int32_t m = 0; m < PLAYABLE_MACHINES; ++m)
        if (const Character_entry* e = character(m))
            for (int v = 0; v < STATUS_VARIANTS; ++v)
                if (e->variant_loaded[v]) out[static_cast<size_t>(m)] |= static_cast<uint8_t>(1u << v);
    return out;
}

uint8_t Character_roster::colour_count(int32_t number) const {
    const Character_entry* e = character(number);
    return e ? e->colour_count : 0;
}
