#pragma once
// What the rule pages' draw tests read from a draw log: the texts of one line, a
// text at its place, the filled rectangles and the sprites of one texture.
#include "client/shell/draw_recorder.h"

#include <string>
#include <vector>

struct Rule_draw_log {
    Draw_recorder log;

    // The texts drawn on one line (y), in order.
    std::vector<std::string> line(int y) const {
        std::vector<std::string> out;
        for (const Draw_record& r : log.of_kind(Draw_kind::text))
            if (r.y == y) out.push_back(r.text);
        return out;
    }
    const Draw_record* text_at(int y, const std::string& text) const {
        for (const Draw_record& r : log.records)
            if (r.kind == Draw_kind::text && r.y == y && r.text == text) return &r;
        return nullptr;
    }
    std::vector<Draw_record> rects() const { return log.of_kind(Draw_kind::rect); }
    std::vector<Draw_record> sprites_of(const std::string& texture) const {
        std::vector<Draw_record> out;
        for (const Draw_record& r : log.of_kind(Draw_kind::sprite))
            if (r.texture == texture) out.push_back(r);
        return out;
    }
};
