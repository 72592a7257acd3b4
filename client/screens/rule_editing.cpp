/*
 * Moves the rule editors' key selection through rows and buttons, and finds a map's file and
 * preview texture.
 */
#include "client/screens/rule_editing.h"

#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "data/pack.h"
#include "net/lobby_client.h"

#include <cstdio>

int rule_next_item(int item, int step, int rows) {
    if (step > 0) {
        if (item == RULE_ITEM_BACK || item < 0) return 0;
        // Tested before the row bound: OK (16) also passes item >= rows - 1 and would return
        // itself forever.
        if (item == RULE_ITEM_OK) return RULE_ITEM_BACK;
        return item >= rows - 1 ? RULE_ITEM_OK : item + 1;
    }
    if (item == 0 || item < 0) return RULE_ITEM_BACK;
    // With 5 rows, up from 0 gives 17, 16, then 4.
    if (item == RULE_ITEM_BACK) return RULE_ITEM_OK;
    if (item == RULE_ITEM_OK || item > rows - 1) return rows - 1;
    return item - 1;
}

bool map_file_present(int32_t map) {
    if (map < 0 || map > MAP_NUMBER_MAX) return false;
    char pack[32], file[32];
    std::snprintf(pack, sizeof pack, "map\\map%02d", map);
    std::snprintf(file, sizeof file, "map%02d.mqo", map);
    Pack_file archive;
    if (archive.open(pack))
        for (const Pack_entry& e : archive.entries())
            if (e.name_view() == file) return true;
    // Reached when the archive does not open or lacks the entry; the loaded bytes are dropped.
    Pack_data loose;
    return load_loose_file(pack, file, loose);
}

void load_map_preview(Game_Scene& s, int32_t map) {
    // Cleared before the name lookup, so a map without preview names leaves no old picture.
    s.map_preview.release();
    s.map_preview_loaded = 0;
    char pack[16], file[16];
    if (!lobby_map_preview_names(map, pack, file)) return;
    s.map_preview_loaded = load_texture_from_pack(s.map_preview, s.device, pack, file) ? 1 : 0;
}
