// 2D drawing read back from the back buffer: sprites, digits, quads, rectangles,
// blending and alpha test, render targets and textures made on another thread.
#include "tests/gfx/gfx_test_util.h"

#include "data/image.h"
#include "data/pack.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using gfx_test::Device_test;
using gfx_test::hex;
using gfx_test::near_rgb;

constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu,
                   BLACK = 0xFF000000u;

using Draw_test = Device_test;

TEST_F(Draw_test, RotatedSpriteCoversTheSameSquareWithTheTextureTurned) {
    // Texels: top-left red, top-right green, bottom-left blue, bottom-right white.
    const auto& tex = texture(2, 2, {RED, GREEN, BLUE, WHITE});
    struct Case {
        float angle;
        uint32_t top_left, top_right, bottom_left, bottom_right;
    };
    // A quarter turn moves each corner one place clockwise on screen.
    for (const Case& c : {Case{0.0f, RED, GREEN, BLUE, WHITE}, Case{90.0f, BLUE, RED, WHITE, GREEN}}) {
        window_->clear(BLACK, 1.0f);
        // The sprite spans -8 to 8 around (100, 100), so each texel fills 8 x 8 pixels and the
        // split falls at 100: pixel 95 is in the left or top half, 104 in the right or bottom one.
        // At 90 degrees the blue bottom-left texel shows at the top left.
        draw_sprite(dev(), tex, 0, 0.0f, -8, -8, 8, 8, 0, 0, 1, 1, c.angle, 100, 100, WHITE, WHITE, 0);
        EXPECT_EQ(pixel(95, 95), c.top_left) << c.angle;
        EXPECT_EQ(pixel(104, 95), c.top_right) << c.angle;
        EXPECT_EQ(pixel(95, 104), c.bottom_left) << c.angle;
        EXPECT_EQ(pixel(104, 104), c.bottom_right) << c.angle;
        // Covered: pixels 92..107 in both directions, the edges included; outside: clear.
        for (int i = 92; i <= 107; ++i) {
            for (int edge : {92, 107}) {
                EXPECT_NE(pixel(i, edge), BLACK) << c.angle << " x " << i;
                EXPECT_NE(pixel(edge, i), BLACK) << c.angle << " y " << i;
            }
        }
        // Running from 88 to 112 takes in the corners just outside the square, where a sprite one
        // pixel too large or shifted would show.
        for (int i = 88; i <= 112; ++i) {
            for (int outside : {91, 108}) {
                EXPECT_EQ(pixel(i, outside), BLACK) << c.angle;
                EXPECT_EQ(pixel(outside, i), BLACK) << c.angle;
            }
        }
    }
}

// A 4 x 4 grid texture of 16 x 16 cells, each one solid colour told apart by its index.
std::vector<uint32_t> grid_texels() {
    std::vector<uint32_t> t(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Cells count along the rows: texel (20, 35) gives 35 / 16 * 4 + 20 / 16 = 9.
            const uint32_t cell = static_cast<uint32_t>((y / 16) * 4 + x / 16);
            // Cell 9 gets red 9 * 16 + 8 = 152 and green 255 - 144 = 111. Cell 15 still fits a
            // byte in both (248 and 15), and no cell equals the black clear colour.
            t[static_cast<size_t>(y * 64 + x)] = 0xFF000000u | (cell * 16 + 8) << 16 | (255 - cell * 16) << 8 | 0x40;
        }
    return t;
}
// Repeats the formula of grid_texels() for a column and row; change both together, or the digit
// test expects colours the texture does not hold.
uint32_t cell_colour(int column, int row) {
    const uint32_t cell = static_cast<uint32_t>(row * 4 + column);
    return 0xFF000000u | (cell * 16 + 8) << 16 | (255 - cell * 16) << 8 | 0x40;
}

TEST_F(Draw_test, DigitsPlaceTheirCellsAndSkipCharactersWithoutOne) {
    const auto& font = texture(64, 64, grid_texels());
    struct Case {
        const char* text;
        int drawn;
        std::vector<uint32_t> cells;  // the colour at the centre of each place; 0: nothing drawn
    };
    // A digit sits in the cell of its own value, so 9 is column 1 of row 2 (2 * 4 + 1); the slash
    // is cell 11, column 3 of the same row.
    const uint32_t one = cell_colour(1, 0), two = cell_colour(2, 0), three = cell_colour(3, 0),
                   slash = cell_colour(3, 2), nine = cell_colour(1, 2);
    const std::vector<Case> cases = {
        {"12/3", 4, {one, two, slash, three}},
        {"1-2 3", 3, {one, 0, two, 0, three}},
        {"-9", 1, {0, nine}},  // the first glyph drawn binds the texture
    };
    for (const auto& c : cases) {
        window_->clear(BLACK, 1.0f);
        // With nothing bound, the right colour can only come from a binding made inside
        // draw_digits().
        dev()->set_texture(0, nullptr);
        EXPECT_EQ(draw_digits(dev(), 0, font, c.text, 16, 16, 16, WHITE, 40, 40), c.drawn) << c.text;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            // A skipped character still takes its 16 pixels, so place i is centred at 48 + 16 * i;
            // the 2 of "1-2 3" is at 80.
            const int cx = 40 + 16 * static_cast<int>(i) + 8;
            const uint32_t want = c.cells[i] ? c.cells[i] : BLACK;
            EXPECT_EQ(pixel(cx, 48), want) << c.text << " place " << i << " " << hex(pixel(cx, 48));
            // Each cell is 16 x 16 from its place.
            EXPECT_EQ(pixel(cx - 7, 41), want) << c.text << " place " << i;
            EXPECT_EQ(pixel(cx + 7, 55), want) << c.text << " place " << i;
        }
        EXPECT_EQ(pixel(40 + 16 * static_cast<int>(c.cells.size()) + 8, 48), BLACK) << c.text;
        EXPECT_EQ(pixel(48, 57), BLACK) << c.text;
    }
    // Base 1: no glyph binds, the texture bound before is used.
    window_->clear(BLACK, 1.0f);
    dev()->set_texture(0, nullptr);
    draw_digits(dev(), 1, font, "1", 16, 16, 16, WHITE, 40, 40);
    // Untextured, the glyph is a plain square in the white colour argument; had the font been
    // bound, the pixel would show the colour of cell 1.
    EXPECT_EQ(pixel(48, 48), WHITE);
}

TEST_F(Draw_test, TexturedQuadSamplesTheRightTexelsModulatedByDiffuse) {
    std::vector<uint32_t> texels(16);
    // Neighbours in a row differ by 16 in red and green, and by about 8 under the half-bright
    // diffuse, so the tolerance of 3 in near_rgb() cannot hide a wrong texel. Texel 5 is red 80,
    // green 160, blue 25.
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 16) << 16 | (240 - i * 16) << 8 | (i * 5);
    const auto& tex = texture(4, 4, texels);
    for (uint32_t diffuse : {WHITE, 0xFF808080u}) {
        window_->clear(BLACK, 1.0f);
        // Fan: top-left, bottom-left, bottom-right, top-right over (20, 20)-(84, 84).
        const qv::gfx::Tl_vertex v[4] = {{20, 20, 0, 1, diffuse, WHITE, 0, 0},
                                         {20, 84, 0, 1, diffuse, WHITE, 0, 1},
                                         {84, 84, 0, 1, diffuse, WHITE, 1, 1},
                                         {84, 20, 0, 1, diffuse, WHITE, 1, 0}};
        draw_textured_quad(dev(), tex, v);
        for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 4; ++tx) {
                uint32_t want = texels[static_cast<size_t>(ty * 4 + tx)];
                if (diffuse != WHITE) {
                    // Modulation is channel x diffuse / 255, so 240 becomes 240 * 128 / 255 = 120.
                    // The lambda reads want by reference, but all three calls finish before the
                    // assignment replaces it.
                    const auto half = [&](int shift) { return ((want >> shift & 0xFF) * 0x80 / 255) << shift; };
                    want = 0xFF000000u | half(16) | half(8) | half(0);
                }
                const uint32_t got = pixel(20 + 16 * tx + 8, 20 + 16 * ty + 8);
                EXPECT_TRUE(near_rgb(got, want)) << tx << "," << ty << " got " << hex(got) << " want " << hex(want);
            }
    }
}

TEST_F(Draw_test, AlphaTestAndAdditiveFlagChangeThePixels) {
    struct Case {
        const char* name;
        bool blending;
        bool alpha_test;
        uint32_t flags;
        uint32_t texel;
        uint32_t want;
    };
    // Over the red 200 background, green 200 at alpha 128 blends to 200 * 128 / 255 = 100 green
    // and leaves 200 * 127 / 255, about 100, of the red. Additive keeps the red at 200 and adds
    // the 100 green.
    const Case cases[] = {
        // Blending off, so only the alpha test keeps a transparent texel out.
        {"alpha test drops alpha 0", false, true, 0, 0x000000FFu, 0xFFC80000u},
        {"without alpha test it is written", false, false, 0, 0x000000FFu, 0xFF0000FFu},
        {"source alpha over", true, true, 0, 0x8000C800u, 0xFF646400u},
        {"additive", true, true, SPRITE_ADDITIVE, 0x8000C800u, 0xFFC86400u},
    };
    for (const auto& c : cases) {
        window_->clear(0xFFC80000u, 1.0f);
        const auto& tex = texture(1, 1, {c.texel});
        // Written straight into the device state, so the draw has to honour both switches as set
        // here. SetUp() of the next test puts the defaults back.
        dev()->state().alpha_blend = c.blending;
        dev()->state().alpha_test = c.alpha_test;
        draw_sprite(dev(), tex, c.flags, 0.0f, -8, -8, 8, 8, 0, 0, 1, 1, 0, 50, 50, WHITE, WHITE, 0);
        EXPECT_TRUE(near_rgb(pixel(50, 50), c.want)) << c.name << ": " << hex(pixel(50, 50));
    }
}

TEST_F(Draw_test, SpriteColourFlags) {
    const auto& tex = texture(1, 1, {0xFF640000u});
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t diffuse;
        uint32_t want;
    };
    // A black factor would blacken the texture where stage 0 used it; stage 1 (current x
    // factor) is switched off to show that.
    dev()->state().texture_factor = 0xFF000000u;
    dev()->state().stage[1].color_op = qv::gfx::Stage_op::disable;
    // The second case tells adding from multiplying: red 100 + 0 and green 0 + 50 give 0x643200,
    // whereas the product of the two colours would be black.
    const Case cases[] = {
        {"texture x diffuse", 0, 0xFFFFFFFFu, 0xFF640000u},
        {"texture + diffuse", SPRITE_ADD_DIFFUSE, 0xFF003200u, 0xFF643200u},
        {"texture factor flag changes nothing drawn", SPRITE_TFACTOR, 0xFFFFFFFFu, 0xFF640000u},
    };
    for (const auto& c : cases) {
        window_->clear(BLACK, 1.0f);
        draw_sprite(dev(), tex, c.flags, 0.0f, -4, -4, 4, 4, 0, 0, 1, 1, 0, 30, 30, WHITE, c.diffuse, 0);
        EXPECT_TRUE(near_rgb(pixel(30, 30), c.want)) << c.name << ": " << hex(pixel(30, 30));
    }
}

TEST_F(Draw_test, LinearFlagFiltersBetweenTexels) {
    const auto& tex = texture(2, 1, {BLACK, WHITE});
    for (bool linear : {false, true}) {
        window_->clear(0xFF0000FFu, 1.0f);
        draw_sprite(dev(), tex, linear ? SPRITE_LINEAR : 0, 0.0f, 0, 0, 64, 8, 0, 0, 1, 1, 0, 100, 100, WHITE, WHITE, 0);
        // The texel edge lies at x = 132. The centre of pixel 131 is 31.5 / 64 across, so
        // filtering mixes in about 48% white, near 123, while unfiltered sampling gives one pure
        // texel.
        const int mid = gfx_test::channel(pixel(131, 104), 8);
        if (linear) {
            EXPECT_GT(mid, 90);
            EXPECT_LT(mid, 165);
        } else {
            EXPECT_TRUE(mid == 0 || mid == 255) << mid;
        }
    }
}

TEST_F(Draw_test, RectanglesAndTrianglesAreSolidAndBlended) {
    // The right and bottom edges are exclusive: (29, 19) is filled, x = 30 and y = 20 are not.
    // Alpha 0x80 over black leaves red at 128.
    fill_rect(dev(), 0x80FF0000u, 10, 10, 30, 20);
    EXPECT_TRUE(near_rgb(pixel(10, 10), 0xFF800000u)) << hex(pixel(10, 10));
    EXPECT_TRUE(near_rgb(pixel(29, 19), 0xFF800000u));
    EXPECT_EQ(pixel(30, 15), BLACK);
    EXPECT_EQ(pixel(20, 20), BLACK);

    // Stage 0 alpha is texture x factor again afterwards: a sprite with a transparent
    // diffuse colour still shows its texture.
    const auto& tex = texture(1, 1, {GREEN});
    // Were the diffuse colour still the source of alpha, this sprite's alpha would be 0 and the
    // alpha test would drop it, leaving the pixel black.
    draw_sprite(dev(), tex, 0, 0.0f, -4, -4, 4, 4, 0, 0, 1, 1, 0, 60, 60, WHITE, 0x00FFFFFFu, 0);
    EXPECT_EQ(pixel(60, 60), GREEN);

    // Clockwise on screen is culled by the default states; the other winding is drawn.
    fill_triangle(dev(), 100, 100, 140, 100, 100, 140, RED);
    EXPECT_EQ(pixel(105, 105), BLACK);
    fill_triangle(dev(), 100, 100, 100, 140, 140, 100, RED);
    EXPECT_EQ(pixel(105, 105), RED);
    // The slanted edge runs along x + y = 240, so (105, 105) with a sum of 210 is inside and (135,
    // 135) with 270 is outside.
    EXPECT_EQ(pixel(135, 135), BLACK);
}

TEST_F(Draw_test, RenderTargetIsDrawnIntoAndSampledTopRowFirst) {
    const int before = dev()->live_textures();
    Render_target_set set;
    ASSERT_TRUE(create_render_target(set, dev()));
    ASSERT_NE(set.texture, nullptr);
    ASSERT_NE(set.surface, nullptr);
    ASSERT_NE(set.saved, nullptr);
    EXPECT_EQ(set.texture->width(), 512);

    dev()->set_render_target(set.surface);
    dev()->clear(GREEN, 1.0f);
    fill_rect(dev(), RED, 0, 0, 256, 256);  // the target's top-left quarter
    dev()->set_render_target(set.saved);

    // This holder only lends the set's texture to draw_textured_quad(); the test does not release
    // it, since release_render_target() gives the texture back below.
    Texture_holder view;
    view.texture = set.texture;
    const qv::gfx::Tl_vertex v[4] = {{0, 0, 0, 1, WHITE, WHITE, 0, 0},
                                     {0, 128, 0, 1, WHITE, WHITE, 0, 1},
                                     {128, 128, 0, 1, WHITE, WHITE, 1, 1},
                                     {128, 0, 0, 1, WHITE, WHITE, 1, 0}};
    draw_textured_quad(dev(), view, v);
    // The 512 pixel target shrinks to 128, so its red quarter covers 64 x 64 on screen. With the
    // rows upside down, red would turn up at (16, 100) and green at (16, 16).
    EXPECT_EQ(pixel(16, 16), RED);
    EXPECT_EQ(pixel(100, 16), GREEN);
    EXPECT_EQ(pixel(16, 100), GREEN);
    EXPECT_EQ(pixel(200, 200), BLACK);  // the back buffer was not drawn into by the target's draws

    release_render_target(set);
    release_render_target(set);  // twice is harmless
    EXPECT_EQ(set.texture, nullptr);
    EXPECT_EQ(set.surface, nullptr);
    EXPECT_EQ(set.saved, nullptr);
    dev()->collect_released();
    EXPECT_EQ(dev()->live_textures(), before);
}

TEST_F(Draw_test, TexturesMadeAndReleasedOnAnotherThreadDrawOnTheMainThread) {
    const int before = dev()->live_textures();
    Texture_holder holder;
    std::thread loader([&] {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        // create_texture() takes bytes in RGBA order, unlike the packed ARGB that texture()
        // accepts, so this is opaque blue.
        holder.texture = dev()->create_texture(1, 1, {0, 0, 255, 255});
    });
    loader.join();
    ASSERT_NE(holder.texture, nullptr);
    draw_sprite(dev(), holder, 0, 0.0f, -4, -4, 4, 4, 0, 0, 1, 1, 0, 20, 20, WHITE, WHITE, 0);
    EXPECT_EQ(pixel(20, 20), BLUE);
    std::thread releaser([&] { holder.release(); });
    releaser.join();
    holder.release();  // twice is harmless
    EXPECT_EQ(holder.texture, nullptr);
    // Freed on the main thread at its next draw; the stale binding is dropped with it.
    fill_rect(dev(), 0x00000000u, 0, 0, 1, 1);
    EXPECT_EQ(dev()->texture(0), nullptr);
    EXPECT_EQ(dev()->live_textures(), before);
}

TEST_F(Draw_test, SpriteParamsAreWhiteFlagFreeAndDrawLikeTheLongForm) {
    _SPRITEPARAM p;
    p.blend_flags = 7;
    make_sprite_params(p, 70, 70, -5, -5, 5, 5, 0, 0, 0, 1, 1);
    EXPECT_EQ(p.blend_flags, 0u);
    EXPECT_EQ(p.depth, 0.0f);
    EXPECT_EQ(p.specular, 0xFFFFFFFFu);
    EXPECT_EQ(p.diffuse, 0xFFFFFFFFu);
    const auto& tex = texture(1, 1, {RED});
    draw_sprite(dev(), tex, p, 0);
    EXPECT_EQ(pixel(70, 70), RED);
    EXPECT_EQ(pixel(76, 70), BLACK);
}

TEST_F(Draw_test, DefaultStatesAndProjection) {
    const auto& s = dev()->state();
    EXPECT_EQ(s.cull, qv::gfx::Cull::cw);
    EXPECT_TRUE(s.alpha_test);
    EXPECT_EQ(s.alpha_ref, 1);
    EXPECT_EQ(s.alpha_func, qv::gfx::Compare::greater_equal);
    EXPECT_EQ(s.stage[0].alpha_arg2, qv::gfx::Stage_arg::tfactor);
    EXPECT_FLOAT_EQ(ui_scale, H * 0.0016666667f);
    // Half-height 1.5 at near 3: x' = 2 * 3 / (3 * aspect) for the off-centre frustum.
    const float aspect = static_cast<float>(W) / H;
    // At 320 x 240 the aspect is 4 / 3, so x scales by 1.5, and y by near over half-height, 3 /
    // 1.5 = 2.
    EXPECT_FLOAT_EQ(current_projection.m[0][0], 2.0f * 3.0f / (3.0f * aspect));
    EXPECT_FLOAT_EQ(current_projection.m[1][1], 2.0f);
    // The 1 copies view z into w. Together with the depth terms, z = 3 maps to depth 0 and z =
    // 15000 to depth 1.
    EXPECT_FLOAT_EQ(current_projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(current_projection.m[2][2], 15000.0f / (15000.0f - 3.0f));
    EXPECT_FLOAT_EQ(dev()->projection()[3][2], 3.0f * 15000.0f / (3.0f - 15000.0f));
    set_projection(dev(), 3.0f);
    EXPECT_FLOAT_EQ(current_projection.m[1][1], 1.0f);
    // current_projection outlives this test, so the usual half-height is put back.
    set_projection(dev(), 1.5f);
}

TEST_F(Draw_test, TexturesLoadFromTheArchivesAndHostileImagesAreRefused) {
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("qv_gfx_pack_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "art_d");
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything loads it.
        std::ofstream(dir / "art_d" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<uint8_t> blue = {0, 0, 255, 255};
    write("blue.png", qv::encode_png_rgba(1, 1, blue.data()));
    std::vector<uint8_t> huge = qv::encode_png_rgba(1, 1, blue.data());
    // A PNG header holds the width in bytes 16 to 19 and the height in 20 to 23, high byte first.
    // Only the top two bytes of each change, while the data still describes a single pixel.
    huge[16] = huge[17] = huge[20] = huge[21] = 0x7F;  // the header claims about 2^30 x 2^30
    write("huge.png", huge);
    write("noise.png", std::vector<uint8_t>(300, 0xA5));
    // Packs are looked up from the working folder, with art found as the folder art_d, so this has
    // to come before the first load.
    std::filesystem::current_path(dir);

    Texture_holder h;
    EXPECT_FALSE(load_texture_from_pack(h, dev(), "art", "missing.png"));
    EXPECT_FALSE(load_texture_from_pack(h, dev(), "art", "huge.png"));
    EXPECT_FALSE(load_texture_from_pack(h, dev(), "art", "noise.png"));
    EXPECT_EQ(h.texture, nullptr);
    ASSERT_TRUE(load_texture_from_pack(h, dev(), "art", "blue.png"));
    ASSERT_NE(h.texture, nullptr);
    // Loading into a full holder gives the old texture back instead of losing it.
    const int live = dev()->live_textures();
    ASSERT_TRUE(load_texture_from_pack(h, dev(), "art", "blue.png"));
    // The second load makes one texture and releases one; once the old one is collected, the count
    // is unchanged.
    dev()->collect_released();
    EXPECT_EQ(dev()->live_textures(), live);
    draw_sprite(dev(), h, 0, 0.0f, -2, -2, 2, 2, 0, 0, 1, 1, 0, 10, 10, WHITE, WHITE, 0);
    EXPECT_EQ(pixel(10, 10), BLUE);
    h.release();

    // Drops the packs opened from the temporary folder before it is removed, so later tests do not
    // meet them.
    pack_registry_delete();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

} // namespace
