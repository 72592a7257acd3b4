// The draw-call log: each 2D call kind logged once with the arguments as passed,
// nothing logged without a recorder, and recorders nesting.
#include "client/shell/draw_recorder.h"
#include "client/shell/render_device.h"
#include "client/shell/text_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// A holder as one loaded from the archive would look to the log (no texture made:
// the calls run without a device, which they log before looking at it).
Texture_holder named_holder(const char* name) {
    Texture_holder h;
    // The name is the one field that matters here, as it is what the log records as the texture.
    h.name = name;
    return h;
}

TEST(DrawRecorder, EachCallKindIsLoggedWithItsArgumentsAsPassed) {
    const Texture_holder sys = named_holder("system03.png");
    const Texture_holder digits_tex = named_holder("000.png");
    const Texture_holder none;
    // The two colours go up by one from corner to corner, so a vertex logged twice or out of order
    // cannot match.
    const qv::gfx::Tl_vertex quad[4] = {{1.5f, 2.5f, 0.25f, 1.0f, 0x11223344u, 0x55667788u, 0.0f, 0.125f},
                                        {9.5f, 2.5f, 0.25f, 1.0f, 0x11223345u, 0x55667789u, 1.0f, 0.125f},
                                        {9.5f, 7.5f, 0.5f, 0.75f, 0x11223346u, 0x5566778Au, 1.0f, 0.875f},
                                        {1.5f, 7.5f, 0.5f, 0.75f, 0x11223347u, 0x5566778Bu, 0.0f, 0.875f}};

    struct Case {
        const char* what;
        std::function<void()> call;
        // Fields that a case leaves out keep their defaults and are compared too, so an argument
        // logged in the wrong field fails the case.
        Draw_record expected;
    };
    const Case cases[] = {
        {"sprite",
         [&] {
             // The last argument is logged as bound, and specular comes before colour. Nearly
             // every value differs from the others, so swapped arguments show.
             draw_sprite(nullptr, sys, 0x206u, 0.5f, -64.0f, -16.0f, 64.0f, 16.0f, 0.0f, 0.25f, 1.0f, 0.3125f, 33.5f,
                         400.0f, 299.5f, 0x00000000u, 0x80FF0000u, 1);
         },
         {.kind = Draw_kind::sprite,
          .texture = "system03.png",
          .flags = 0x206u,
          .bound = 1,
          .depth = 0.5f,
          .corners = {-64.0f, -16.0f, 64.0f, 16.0f},
          .uv = {0.0f, 0.25f, 1.0f, 0.3125f},
          .angle = 33.5f,
          .x = 400.0f,
          .y = 299.5f,
          .specular = 0x00000000u,
          .colour = 0x80FF0000u}},
        {"sprite from its parameter record, no texture loaded",
         [&] {
             // Depth and angle are zero here, as is the bound argument below, so the expected
             // record leaves them out, along with the texture name that the empty holder lacks.
             const _SPRITEPARAM p{0x4u, 0.0f, -1.0f, -2.0f, 3.0f, 4.0f, 0.5f, 0.5f, 0.75f, 0.75f, 0.0f, 10.0f, 20.0f,
                                  0xFF000001u, 0xFFFFFFFFu};
             draw_sprite(nullptr, none, p, 0);
         },
         {.kind = Draw_kind::sprite,
          .flags = 0x4u,
          .corners = {-1.0f, -2.0f, 3.0f, 4.0f},
          .uv = {0.5f, 0.5f, 0.75f, 0.75f},
          .x = 10.0f,
          .y = 20.0f,
          .specular = 0xFF000001u,
          .colour = 0xFFFFFFFFu}},
        {"textured quad",
         [&] { draw_textured_quad(nullptr, sys, quad); },
         {.kind = Draw_kind::textured_quad,
          .texture = "system03.png",
          .vertices = {Draw_vertex{1.5f, 2.5f, 0.25f, 1.0f, 0x11223344u, 0x55667788u, 0.0f, 0.125f},
                       Draw_vertex{9.5f, 2.5f, 0.25f, 1.0f, 0x11223345u, 0x55667789u, 1.0f, 0.125f},
                       Draw_vertex{9.5f, 7.5f, 0.5f, 0.75f, 0x11223346u, 0x5566778Au, 1.0f, 0.875f},
                       Draw_vertex{1.5f, 7.5f, 0.5f, 0.75f, 0x11223347u, 0x5566778Bu, 0.0f, 0.875f}}}},
        {"rectangle",
         [&] { fill_rect(nullptr, 0x80FF0000u, 416.0f, 304.0f, 544.0f, 336.0f); },
         {.kind = Draw_kind::rect, .corners = {416.0f, 304.0f, 544.0f, 336.0f}, .colour = 0x80FF0000u}},
        {"triangle",
         [&] { fill_triangle(nullptr, 1.0f, 2.0f, 30.5f, 4.0f, 5.0f, 60.25f, 0xC0102030u); },
         {.kind = Draw_kind::triangle, .colour = 0xC0102030u, .points = {1.0f, 2.0f, 30.5f, 4.0f, 5.0f, 60.25f}}},
        {"digits, logged as one call and not as their sprites",
         [&] { draw_digits(nullptr, 0, digits_tex, "12/40", 14.0f, 16.0f, 24.0f, 0xFFFFFF00u, 700.5f, 8.0f); },
         {.kind = Draw_kind::digits,
          .texture = "000.png",
          .x = 700.5f,
          .y = 8.0f,
          .colour = 0xFFFFFF00u,
          .text = "12/40",
          .advance = 14.0f,
          .glyph_width = 16.0f,
          .glyph_height = 24.0f}},
        {"text in white with the fixed shadow",
         [&] { draw_text(nullptr, "\x83\x5E\x83\x43\x83\x67\x83\x8B ok", 37, -4); },  // タイトル ok
         {.kind = Draw_kind::text,
          .x = 37.0f,
          .y = -4.0f,
          .colour = 0xFFFFFFFFu,
          .text = "\x83\x5E\x83\x43\x83\x67\x83\x8B ok",
          .font = Draw_font::none,
          .shadow_offset = 1,
          .shadow = 0xC03FA990u}},
        {"text anchored at a rectangle, colours from floats",
         [&] {
             // The first four floats are the shadow and the last four the text colour, each as
             // red, green, blue, alpha, while the logged value has alpha on top. A channel is
             // scaled to 255 and rounded, so 0.5 becomes 127.5 and then 80 hex. The width 300 and
             // height 40 are not logged.
             draw_text_in_rect_rgba(nullptr, "NAME", 10, 20, 300, 40, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f);
         },
         {.kind = Draw_kind::text,
          .x = 10.0f,
          .y = 20.0f,
          .colour = 0xFFFF8000u,
          .text = "NAME",
          .shadow_offset = 1,
          .shadow = 0x80000000u}},
        {"text with the wide shadow",
         [&] {
             // Here too the shadow comes first: opaque red gives FFFF0000. Blue with alpha 0.25
             // gives 63.75, rounded to 64, hence 400000FF. The wide shadow is logged with offset 3
             // instead of 1.
             draw_text_rgba_wide_shadow(nullptr, "9", 5, 6, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.25f);
         },
         {.kind = Draw_kind::text,
          .x = 5.0f,
          .y = 6.0f,
          .colour = 0x400000FFu,
          .text = "9",
          .shadow_offset = 3,
          .shadow = 0xFFFF0000u}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the count below at one.
        Draw_recorder recorder;
        {
            Scoped_draw_recording on(recorder);
            c.call();
        }
        // Guards the index on the next line, and for the digits case proves that the sprites drawn
        // for them add no records of their own.
        ASSERT_EQ(recorder.records.size(), 1u) << c.what;
        EXPECT_EQ(recorder.records[0], c.expected) << c.what;
    }
}

// The colours 1 to 4 serve as tags that tell which recorder, if any, received a call. Tags 1 and 4
// are drawn with none installed and must turn up nowhere.
TEST(DrawRecorder, NothingIsLoggedWithoutARecorderAndRecordersNest) {
    Draw_recorder outer, inner;
    fill_rect(nullptr, 1u, 0, 0, 1, 1);  // none installed
    {
        Scoped_draw_recording a(outer);
        fill_rect(nullptr, 2u, 0, 0, 1, 1);
        {
            // The inner recorder takes over rather than joining in: tag 3 goes to it alone. When
            // its scope ends the outer one is back, so the text drawn next lands there.
            Scoped_draw_recording b(inner);
            fill_triangle(nullptr, 0, 0, 1, 0, 0, 1, 3u);
        }
        draw_text(nullptr, "x", 0, 0);
    }
    fill_rect(nullptr, 4u, 0, 0, 1, 1);  // none installed again
    // The end of the outermost scope has to put back the null pointer that was there at the start.
    EXPECT_EQ(g_draw_recorder, nullptr);
    ASSERT_EQ(outer.records.size(), 2u);
    EXPECT_EQ(outer.records[0].kind, Draw_kind::rect);
    EXPECT_EQ(outer.records[0].colour, 2u);
    EXPECT_EQ(outer.records[1].kind, Draw_kind::text);
    ASSERT_EQ(inner.records.size(), 1u);
    EXPECT_EQ(inner.records[0].colour, 3u);
    EXPECT_EQ(outer.of_kind(Draw_kind::text).size(), 1u);
    EXPECT_TRUE(outer.of_kind(Draw_kind::sprite).empty());
}

TEST(DrawRecorder, ADifferenceInAnyArgumentMakesRecordsUnequalAndIsShown) {
    Draw_recorder recorder;
    {
        Scoped_draw_recording on(recorder);
        fill_rect(nullptr, 0xFF000000u, 0.0f, 0.0f, 10.0f, 10.0f);
        // Floats near 10 lie about 0.00000095 apart, so this literal becomes the very next value
        // after 10 and the two rectangles differ by the smallest possible step.
        fill_rect(nullptr, 0xFF000000u, 0.0f, 0.0f, 10.0f, 10.000001f);
        draw_text(nullptr, "\x82\xA0", 1, 1);  // あ
    }
    ASSERT_EQ(recorder.records.size(), 3u);
    EXPECT_NE(recorder.records[0], recorder.records[1]) << "floats compare exactly";
    std::ostringstream shown;
    shown << recorder.records[2];
    // Bytes outside ASCII are printed as hex escapes, so the output does not depend on a text
    // encoding. Colours are shown as eight hex digits, and fields such as corners, which a text
    // call does not set, are left out.
    EXPECT_EQ(shown.str(),
              "{text text=\"\\x82\\xA0\" font=none at=1,1 shadow_offset=1 shadow=C03FA990 colour=FFFFFFFF}");
}

} // namespace
