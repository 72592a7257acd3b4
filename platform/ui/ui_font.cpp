/*
 * Builds a zero-terminated list of glyph ranges by running candidate CP932 byte codes through
 * iconv and keeping those that decode. The code points are sorted, made unique and folded into
 * inclusive first-last pairs. If the converter cannot be opened, the list still covers printable
 * ASCII and U+FFFD.
 */
#include "platform/ui/ui_local.h"

#include <algorithm>
#include <iconv.h>

namespace qv::ui {

namespace {

// The code point of one CP932 character, or 0 when it has none.
char32_t decode(iconv_t cd, const char* bytes, size_t count) {
    char32_t out = 0;
    char* in = const_cast<char*>(bytes);
    char* to = reinterpret_cast<char*>(&out);
    size_t in_left = count, out_left = sizeof out;
    // Puts the converter back in its initial state, so the character tried before leaves nothing
    // behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<size_t>(-1) || out_left != 0) return 0;
    return out;
}

} // namespace

std::vector<ImWchar> cp932_glyph_ranges() {
    std::vector<char32_t> points;
    for (char32_t c = 0x20; c < 0x7F; ++c) points.push_back(c);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char one[2];
        for (int b = 0xA1; b <= 0xDF; ++b) {  // half-width katakana
            one[0] = static_cast<char>(b);
            if (char32_t c = decode(cd, one, 1)) points.push_back(c);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                one[0] = static_cast<char>(lead);
                one[1] = static_cast<char>(trail);
                if (char32_t c = decode(cd, one, 2)) points.push_back(c);
            }
        }
        iconv_close(cd);
    }
    points.push_back(0xFFFD);  // shown for what the font lacks
    std::sort(points.begin(), points.end());
    // Several CP932 codes can share one Unicode character, and a repeated point would end a run
    // early in the loop below.
    points.erase(std::unique(points.begin(), points.end()), points.end());

    std::vector<ImWchar> ranges;
    for (size_t i = 0; i < points.size();) {
        size_t j = i;
        while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
        // The run 0x20 to 0x7E becomes the pair 0x20, 0x7E; a run that starts above 0xFFFF is left
        // out.
        if (points[i] <= 0xFFFF) {
            ranges.push_back(static_cast<ImWchar>(points[i]));
            ranges.push_back(static_cast<ImWchar>(std::min<char32_t>(points[j], 0xFFFF)));
        }
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
}

} // namespace qv::ui
