// Model drawing: the constant registers, shaders, textures and draws of one draw
// item, recorded from the device as each draw is made; the colour-set texture
// lookup through the cache; and a picture of the starter stage with a posed
// starter machine held against a committed reference.
#include "client/shell/model_device.h"
#include "client/shell/model_draw.h"
#include "data/chara/chara_file.h"
#include "data/image.h"
#include "data/model/model_manager.h"
#include "data/pack.h"

#include "gfx_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qv::gfx::Primitive;

// One draw as the device made it.
struct Draw {
    Primitive type;
    unsigned primitives;
    const qv::gfx::Vertex_shader* shader;
    const qv::gfx::Texture* texture;
    qv::gfx::Render_state state;
    std::array<std::array<float, 4>, 256> c;
};

std::vector<uint8_t> png_of(uint32_t argb) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    return qv::encode_png_rgba(1, 1, rgba);
}

class Model_draw_test : public gfx_test::Bin_folder_device_test {
protected:
    void SetUp() override {
        Bin_folder_device_test::SetUp();
        // The suite's device was made outside the data folder: this call makes the
        // shaders it could not make then.
        ASSERT_TRUE(create_vertex_shaders(dev()));
        models_ = std::make_unique<Client_model_device>(dev(), shared_device_lock());
        dev()->set_draw_observer([this](const qv::gfx::Draw_info& d) {
            Draw rec{d.type, d.primitive_count, d.shader, d.texture0, *d.state, {}};
            for (int r = 0; r < 256; ++r)
                for (int k = 0; k < 4; ++k) rec.c[static_cast<size_t>(r)][static_cast<size_t>(k)] = d.constants[r][k];
            draws_.push_back(rec);
        });
    }
    void TearDown() override {
        dev()->set_draw_observer(nullptr);
        for (Device_texture* t : textures_) t->release();
        for (auto& slot : slots_)
            for (auto& m : slot.models)
                if (m) m->release_device_objects();
        models_->collect_released();
        models_.reset();
        Bin_folder_device_test::TearDown();
    }

    Device_texture* make_texture(uint32_t argb) {
        const std::vector<uint8_t> png = png_of(argb);
        Device_texture* t = models_->create_texture(png.data(), png.size());
        EXPECT_NE(t, nullptr);
        textures_.push_back(t);
        return t;
    }

    // A model of two objects ("a", "b"), each with a part in material 0 ("plain")
    // and material 1 ("moveUV_flow"), triangles triangles per part.
    std::unique_ptr<Model> make_model(int triangles) {
        auto model = std::make_unique<Model>();
        Material_vertex_lists parts;
        std::vector<Skin_vertex> v(static_cast<size_t>(triangles) * 3);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].position[0] = static_cast<float>(i % 3);
            v[i].position[1] = static_cast<float>((i + 1) % 3 == 0);
            v[i].diffuse = 0xFFFFFFFFu;
        }
        parts[0] = v;
        parts[1] = v;
        for (const char* name : {"a", "b"}) {
            model->add_object(name, true);
            model->store_object_vertices(name, parts);
        }
        model->material_names = {"plain", "moveUV_flow"};
        model->material_textures = {make_texture(0xFFFF0000u), make_texture(0xFF00FF00u)};
        EXPECT_TRUE(model->create_device_objects(models_.get()));
        return model;
    }

    // Slot 0: main (1 triangle a part) only; slot 1: main and "m_" (2); slot 2:
    // main, "m_" and "s_" (3).
    void make_slots() {
        for (int s = 0; s < 3; ++s)
            for (int d = 0; d <= s; ++d) slots_[static_cast<size_t>(s)].models[static_cast<size_t>(d)] = make_model(d + 1);
    }

    void draw(const _DRAWITEM& item, const Matrix4& vp = matrix_identity()) {
        draws_.clear();
        _DRAWLIST list;
        list.unsorted = 1;
        list.add(item);
        draw_model_list(list, dev(), slots_.data(), static_cast<int>(slots_.size()), vp);
    }

    std::unique_ptr<Client_model_device> models_;
    std::vector<Device_texture*> textures_;
    std::array<Model_slot, 3> slots_;
    std::vector<Draw> draws_;
};

using Row = std::array<float, 4>;

Row row_of(const Matrix4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]};
}

// The registers and draws an item gives, case by case.
TEST_F(Model_draw_test, ConstantsAndDrawsOfAnItem) {
    make_slots();
    const auto& shaders = model_vertex_shaders();
    ASSERT_NE(shaders.plain, nullptr);

    Model& main0 = *slots_[0].main();
    Motion_state posed_state;
    posed_state.visibility = {1, 1};
    for (int b = 0; b < 6; ++b) {
        Matrix4 m = matrix_identity();
        for (int r = 0; r < 4; ++r) m.m[r][3] = static_cast<float>(100 * b + r);
        posed_state.skinning.push_back(m);
    }
    Color_set colours;
    colours.textures = {main0.material_textures[1]};   // material 1 has none: white
    posed_state.colour_set = &colours;

    struct Case {
        const char* name;
        std::function<void(_DRAWITEM&)> setup;
        size_t draws;
        std::function<void(const std::vector<Draw>&)> check;
    };
    const Case cases[] = {
        {"bone 5 of a posed item at c25-c27, skin shader, c7.z 0 on every part", [&](_DRAWITEM& i) {
             i.posed = 1;
             i.motion = &posed_state;
         }, 4, [&](const std::vector<Draw>& d) {
             for (int r = 0; r < 3; ++r) EXPECT_EQ(d[0].c[25 + r], row_of(posed_state.skinning[5], r));
             EXPECT_EQ(d[0].c[10], row_of(posed_state.skinning[0], 0));
             for (const Draw& x : d) {
                 EXPECT_EQ(x.shader, shaders.skin);
                 EXPECT_EQ(x.c[7][2], 0.0f);
                 EXPECT_EQ(x.state.stage[0].color_arg2, qv::gfx::Stage_arg::tfactor);
             }
             EXPECT_EQ(d[0].texture, texture_of(main0.material_textures[1]));   // colour set entry 0
             EXPECT_EQ(d[1].texture, nullptr);                                 // past the set's end
         }},
        {"static parts: c7.z 1 only on the moveUV material, plain shader, material textures", [](_DRAWITEM&) {},
         4, [&](const std::vector<Draw>& d) {
             for (size_t k = 0; k < 4; ++k) {
                 EXPECT_EQ(d[k].c[7][2], k % 2 == 1 ? 1.0f : 0.0f) << k;
                 EXPECT_EQ(d[k].shader, shaders.plain);
                 EXPECT_EQ(d[k].texture, texture_of(main0.material_textures[k % 2]));
                 EXPECT_EQ(d[k].primitives, 1u);
                 EXPECT_EQ(d[k].state.stage[1].color_arg2, qv::gfx::Stage_arg::tfactor);
             }
             EXPECT_EQ(d[0].c[6], (Row{1.0f, 1.0f, 0.3f, 0.0f}));
             EXPECT_EQ(d[0].c[8], (Row{1.0f, 1.0f, 1.0f, 0.0f}));
             EXPECT_TRUE(d[0].state.sampler[0].clamp_u && d[0].state.sampler[0].clamp_v);
         }},
        {"variant 2 without s_ or m_ draws the main model", [](_DRAWITEM& i) { i.variant = 2; }, 4,
         [](const std::vector<Draw>& d) { EXPECT_EQ(d[0].primitives, 1u); }},
        {"variant 2 without s_ falls back to m_", [](_DRAWITEM& i) {
             i.model_index = 1;
             i.variant = 2;
         }, 4, [](const std::vector<Draw>& d) { EXPECT_EQ(d[0].primitives, 2u); }},
        {"variant 2 with s_ draws s_", [](_DRAWITEM& i) {
             i.model_index = 2;
             i.variant = 2;
         }, 4, [](const std::vector<Draw>& d) { EXPECT_EQ(d[0].primitives, 3u); }},
        {"variant 1 draws m_", [](_DRAWITEM& i) {
             i.model_index = 2;
             i.variant = 1;
         }, 4, [](const std::vector<Draw>& d) { EXPECT_EQ(d[0].primitives, 2u); }},
        {"explicit texture without a texture draws nothing", [](_DRAWITEM& i) { i.flags = DRAW_EXPLICIT_TEXTURE; },
         0, [](const std::vector<Draw>&) {}},
        {"explicit texture on every part", [&](_DRAWITEM& i) {
             i.flags = DRAW_EXPLICIT_TEXTURE;
             i.texture = main0.material_textures[0];
         }, 4, [&](const std::vector<Draw>& d) {
             for (const Draw& x : d) EXPECT_EQ(x.texture, texture_of(main0.material_textures[0]));
         }},
        {"texture variant: material texture [texture index] on every part", [](_DRAWITEM& i) {
             i.flags = DRAW_TEXTURE_VARIANT;
             i.texture_index = 1;
         }, 4, [&](const std::vector<Draw>& d) {
             for (const Draw& x : d) EXPECT_EQ(x.texture, texture_of(main0.material_textures[1]));
         }},
        {"attached: c9, c10-c13 and the attach shader", [](_DRAWITEM& i) {
             i.flags = DRAW_ATTACHED;
             i.attach_vector = Vec4{5.0f, 6.0f, 7.0f, 8.0f};
             i.attach_matrix = matrix_translation(7.0f, 8.0f, 9.0f);
         }, 4, [&](const std::vector<Draw>& d) {
             EXPECT_EQ(d[0].shader, shaders.attach);
             EXPECT_EQ(d[0].c[9], (Row{5.0f, 6.0f, 7.0f, 8.0f}));
             EXPECT_EQ(d[0].c[13], (Row{7.0f, 8.0f, 9.0f, 1.0f}));
         }},
        {"scroll: sampler wraps, c7 = (u, v, z, 0); no depth writes; texture factor = colour", [](_DRAWITEM& i) {
             i.flags = DRAW_TEXTURE_SCROLL | DRAW_NO_DEPTH_WRITE;
             i.texture_offset = {0.25f, 0.5f};
             i.colour = 0x80402010u;
             i.scale.x = 2.0f;
         }, 4, [](const std::vector<Draw>& d) {
             EXPECT_EQ(d[1].c[7], (Row{0.25f, 0.5f, 1.0f, 0.0f}));
             EXPECT_FALSE(d[0].state.sampler[0].clamp_u || d[0].state.sampler[0].clamp_v);
             EXPECT_FALSE(d[0].state.z_write);
             EXPECT_EQ(d[0].state.texture_factor, 0x80402010u);
             EXPECT_EQ(d[0].c[8], (Row{2.0f, 1.0f, 1.0f, 0.0f}));
         }},
        {"strip: count - 2 triangles, both faces, plain shader", [&](_DRAWITEM& i) {
             i.flags = DRAW_STRIP;
             i.strip_count = 6;
         }, 1, [&](const std::vector<Draw>& d) {
             EXPECT_EQ(d[0].type, Primitive::triangle_strip);
             EXPECT_EQ(d[0].primitives, 4u);
             EXPECT_EQ(d[0].state.cull, qv::gfx::Cull::none);
             EXPECT_EQ(d[0].shader, shaders.plain);
         }},
        {"single triangle: a fan of one, diffuse colour and alpha, c0-c3 = transpose(vp)", [&](_DRAWITEM& i) {
             i.model_index = -1;
         }, 1, [&](const std::vector<Draw>& d) {
             EXPECT_EQ(d[0].type, Primitive::triangle_fan);
             EXPECT_EQ(d[0].primitives, 1u);
             EXPECT_EQ(d[0].state.stage[0].color_op, qv::gfx::Stage_op::select_arg2);
             EXPECT_EQ(d[0].state.stage[0].alpha_arg2, qv::gfx::Stage_arg::diffuse);
             EXPECT_EQ(d[0].c[0], (Row{1.0f, 0.0f, 0.0f, 0.0f}));
             EXPECT_EQ(d[0].c[8], (Row{1.0f, 1.0f, 1.0f, 0.0f}));
         }},
        {"a model index past the table draws nothing", [](_DRAWITEM& i) { i.model_index = 3; }, 0,
         [](const std::vector<Draw>&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _DRAWITEM item;
        c.setup(item);
        draw(item);
        ASSERT_EQ(draws_.size(), c.draws);
        c.check(draws_);
        // Every item leaves depth writes on, the texture factor white and culling clockwise.
        EXPECT_TRUE(dev()->state().z_write);
        EXPECT_EQ(dev()->state().texture_factor, 0xFFFFFFFFu);
        EXPECT_EQ(dev()->state().cull, qv::gfx::Cull::cw);
    }

    // Hidden objects are skipped: the posed state's own bits, the model's otherwise.
    posed_state.visibility = {0, 1};
    _DRAWITEM posed;
    posed.posed = 1;
    posed.motion = &posed_state;
    draw(posed);
    EXPECT_EQ(draws_.size(), 2u);
    main0.visibility = {1, 0};
    draw(_DRAWITEM{});
    EXPECT_EQ(draws_.size(), 2u);

    // A pose of more bones than the shader's registers hold is not drawn, and says so
    // once.
    posed_state.skinning.resize(MODEL_MAX_BONES + 1, matrix_identity());
    testing::internal::CaptureStdout();
    draw(posed);
    EXPECT_TRUE(draws_.empty());
    draw(posed);
    EXPECT_TRUE(draws_.empty());
    const std::string said = testing::internal::GetCapturedStdout();
    const size_t line = said.find("83 bones");
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_EQ(said.find("83 bones", line + 1), std::string::npos) << said;
}

// A camera-facing billboard: scale x R x translation with R the inverse of the
// view-projection's upper 3 x 3; flag 0x400 wins over 0x800.
TEST_F(Model_draw_test, BillboardsFaceTheCameraAndTheCameraFacingOneWins) {
    make_slots();
    const Matrix4 vp = matrix_multiply(matrix_rotation_y(0.5f), matrix_scaling(1.0f, 2.0f, 0.5f));
    _DRAWITEM item;
    item.position = Vec3{10.0f, 20.0f, 30.0f};
    item.direction = Vec3{1.0f, 0.0f, 0.0f};
    item.scale.x = 3.0f;

    auto c0_c3 = [&](uint32_t flags) {
        item.flags = flags;
        draw(item, vp);
        EXPECT_FALSE(draws_.empty());
        std::array<Row, 4> rows{};
        if (!draws_.empty())
            for (int r = 0; r < 4; ++r) rows[static_cast<size_t>(r)] = draws_[0].c[static_cast<size_t>(r)];
        return rows;
    };
    const auto facing = c0_c3(DRAW_BILLBOARD);
    const auto both = c0_c3(DRAW_BILLBOARD | DRAW_BILLBOARD_DIRECTED);
    const auto directed = c0_c3(DRAW_BILLBOARD_DIRECTED);
    EXPECT_EQ(facing, both);
    EXPECT_NE(facing, directed);

    // R undoes the view-projection's turn and stretch (which has no translation or
    // projection column here), so scale x R x T x VP is the scaling placed at the
    // item's position seen through VP.
    const Vec4 seen = vec3_transform(item.position, vp);
    const Matrix4 expected =
        matrix_transpose(matrix_multiply(matrix_scaling(3.0f, 1.0f, 1.0f), matrix_translation(seen.x, seen.y, seen.z)));
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(facing[static_cast<size_t>(r)][static_cast<size_t>(k)], expected.m[r][k], 1e-4f) << r << k;
}

// Colour-set textures: one cache entry per file, shared by every set that asks; a
// file that cannot be read keeps its place in the set with a null entry.
TEST_F(Model_draw_test, ColourSetTexturesComeFromTheCache) {
    Texture_cache cache;
    Color_set first, second;
    const char* file = "chara00_armor_0.png";
    ASSERT_TRUE(get_texture_by_name(first, models_.get(), cache, file));
    ASSERT_TRUE(get_texture_by_name(second, models_.get(), cache, file));
    ASSERT_EQ(cache.entries.size(), 1u);
    ASSERT_EQ(first.textures.size(), 1u);
    ASSERT_EQ(second.textures.size(), 1u);
    EXPECT_EQ(first.textures[0], cache.entries[0]->texture);
    EXPECT_EQ(second.textures[0], cache.entries[0]->texture);
    EXPECT_EQ(cache.entries[0]->file, file);

    EXPECT_FALSE(get_texture_by_name(first, models_.get(), cache, "no_such_texture.png"));
    EXPECT_EQ(cache.entries.size(), 1u);
    ASSERT_EQ(first.textures.size(), 2u);
    EXPECT_EQ(first.textures[1], nullptr);
    // Bytes that are no image are refused the same way.
    EXPECT_FALSE(get_texture_by_name(first, models_.get(), cache, "vs.vsh"));
    EXPECT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(first.textures.size(), 3u);

    // An entry whose texture is gone counts as absent: the file is read again.
    cache.entries[0]->texture->release();
    cache.entries[0]->texture = nullptr;
    ASSERT_TRUE(get_texture_by_name(second, models_.get(), cache, file));
    EXPECT_EQ(cache.entries.size(), 2u);
    EXPECT_EQ(second.textures[1], cache.entries[1]->texture);
    cache.free();
}

// An assembly error shows "VS ERROR" with the assembler's text, the handles made
// before it stay, and a later call makes the missing ones.
TEST_F(Model_draw_test, ShadersAreMadeAgainAfterAFailure) {
    release_vertex_shaders();
    EXPECT_EQ(model_vertex_shaders().skin, nullptr);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_model_draw_shaders";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "trchara_d");
    for (const char* f : {"vsskin.vsh", "vs_attach.vsh"}) {
        Pack_data data;
        ASSERT_TRUE(pack_registry().load("trchara", f, data));
        std::ofstream(folder / "trchara_d" / f, std::ios::binary).write(reinterpret_cast<const char*>(data.data), data.size);
    }
    std::ofstream(folder / "trchara_d" / "vs.vsh") << "vs.1.1\nbogus r0, r1\n";
    pack_registry_delete();
    std::filesystem::current_path(folder);
    testing::internal::CaptureStdout();
    const bool made = create_vertex_shaders(dev());
    const std::string said = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(QV_BIN_DIR);
    pack_registry_delete();
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(made);
    EXPECT_NE(said.find("VS ERROR"), std::string::npos) << said;
    EXPECT_NE(said.find("(line 2)"), std::string::npos) << said;
    EXPECT_NE(model_vertex_shaders().skin, nullptr);
    EXPECT_NE(model_vertex_shaders().attach, nullptr);
    EXPECT_EQ(model_vertex_shaders().plain, nullptr);
    EXPECT_TRUE(create_vertex_shaders(dev()));
    EXPECT_NE(model_vertex_shaders().plain, nullptr);
}

// The full-screen toggle and the reset after a lost device release the shaders and
// make them again: models still draw afterwards.
TEST_F(Model_draw_test, ShadersComeBackAfterAToggleAndAReset) {
    make_slots();
    // The device record is the suite's own (static): nothing to capture.
    const std::function<void()> restores[] = {[] { record_->toggle_fullscreen(); },
                                              [] { record_->toggle_fullscreen(); },
                                              [] { EXPECT_TRUE(record_->reset()); }};
    for (const auto& restore : restores) {
        restore();
        ASSERT_NE(model_vertex_shaders().skin, nullptr);
        ASSERT_NE(model_vertex_shaders().attach, nullptr);
        ASSERT_NE(model_vertex_shaders().plain, nullptr);
        draw(_DRAWITEM{});
        ASSERT_EQ(draws_.size(), 4u);
        EXPECT_EQ(draws_[0].shader, model_vertex_shaders().plain);
    }
    EXPECT_EQ(record_->full_screen, 0);
}

// Clip space is Direct3D's on the back buffer and in a render target alike: +y is
// the top of the picture, and "cull clockwise" removes the triangles wound
// clockwise on screen. One part holds a clockwise triangle at the top left and a
// counter-clockwise one at the top right.
TEST_F(Model_draw_test, ModelsKeepTheirWindingAndTopRowInEveryTarget) {
    Model model;
    Skin_vertex v[6] = {};
    const float corners[6][2] = {{-0.9f, 0.9f}, {-0.1f, 0.9f}, {-0.9f, 0.1f}, {0.1f, 0.9f}, {0.1f, 0.1f}, {0.9f, 0.9f}};
    for (int i = 0; i < 6; ++i) {
        v[i].position[0] = corners[i][0];
        v[i].position[1] = corners[i][1];
        v[i].position[2] = 0.5f;
        v[i].diffuse = 0xFFFFFFFFu;
    }
    model.add_object("tri", true);
    model.store_object_vertices("tri", Material_vertex_lists{{0, std::vector<Skin_vertex>(v, v + 6)}});
    ASSERT_TRUE(model.create_device_objects(models_.get()));
    Model_slot slot;
    slot.models[0].reset(&model);
    auto draw_model = [&] {
        _DRAWITEM item;
        model_draw::draw_static(slot, dev(), item, matrix_identity());
    };
    auto expect_top_right_only = [&](const char* where) {
        SCOPED_TRACE(where);
        const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
        EXPECT_EQ(pixel(208, 36), white);   // top right: counter-clockwise, drawn
        EXPECT_EQ(pixel(48, 36), black);    // top left: clockwise, culled
        EXPECT_EQ(pixel(208, 204), black);
        EXPECT_EQ(pixel(48, 204), black);
    };

    draw_model();
    expect_top_right_only("back buffer");

    Render_target_set set;
    ASSERT_TRUE(create_render_target(set, dev()));
    dev()->set_render_target(set.surface);
    dev()->clear(0xFF000000u, 1.0f);
    draw_model();
    dev()->set_render_target(set.saved);
    window_->clear(0xFF000000u, 1.0f);
    Texture_holder view;
    view.texture = set.texture;
    const uint32_t w = 0xFFFFFFFFu;
    const qv::gfx::Tl_vertex quad[4] = {{0, 0, 0, 1, w, w, 0, 0},
                                        {0, float(H), 0, 1, w, w, 0, 1},
                                        {float(W), float(H), 0, 1, w, w, 1, 1},
                                        {float(W), 0, 0, 1, w, w, 1, 0}};
    draw_textured_quad(dev(), view, quad);
    expect_top_right_only("render target");
    release_render_target(set);

    model.release_device_objects();
    (void)slot.models[0].release();
}

// ---- the picture ---------------------------------------------------------------

// Per-channel difference of at most TOLERANCE on at least SHARE of the pixels: the
// software rasteriser may round an edge or a blend differently from one version to
// the next, which moves a few pixels on the outlines by a step or two, while a
// wrong transform, texture or pose moves whole regions.
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.99;

double matching_share(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    size_t same = 0;
    for (size_t p = 0; p < a.size(); p += 4) {
        bool ok = true;
        for (size_t k = 0; k < 3; ++k) ok = ok && std::abs(int(a[p + k]) - int(b[p + k])) <= TOLERANCE;
        same += ok;
    }
    return static_cast<double>(same) / static_cast<double>(a.size() / 4);
}

TEST_F(Model_draw_test, StageAndPosedMachineMatchTheReference) {
    Model_manager manager(Model_variant::client, models_.get());
    Map_data map;
    ASSERT_TRUE(manager.create_map_model(manager.stage, manager.stage_textures, "map\\map00", "map00.mqo", map));
    Chara_file reader;
    _CHARFILE_DATA definition;
    definition.clear();
    ASSERT_TRUE(reader.load("filelist_00.txt", definition));
    ASSERT_TRUE(manager.load_character(definition));
    {
        std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
        ASSERT_TRUE(manager.create_device_objects());
    }
    Model& machine = *manager.characters[0].main();
    // Colour set 0 of the definition, its textures in material order.
    Color_set colours;
    const _COLORSET& set = definition.colour_sets[0];
    ASSERT_GT(set.pair_count, 0);
    for (int k = 0; k < set.pair_count; ++k)
        EXPECT_TRUE(get_texture_by_name(colours, models_.get(), manager.textures, set.textures[k].replacement));

    Motion_state state;
    state.clear();
    machine.start_motion("walk", state);
    for (int f = 0; f < 10; ++f) machine.compute_pose(state, false);
    state.colour_set = &colours;

    const Matrix4 vp = matrix_multiply(gfx_test::look_at_lh(Vec3{80.0f, 100.0f, -150.0f}, Vec3{0.0f, 55.0f, 0.0f}),
                                       current_projection);
    auto picture = [&]() {
        dev()->clear(0xFF5070A0u, 1.0f);
        _DRAWITEM stage_item;
        model_draw::draw_static(manager.stage, dev(), stage_item, vp);
        _DRAWITEM item;
        item.posed = 1;
        item.motion = &state;
        item.world = matrix_identity();
        _DRAWLIST list;
        list.unsorted = 1;
        list.add(item);
        draw_model_list(list, dev(), manager.characters.data(), MODEL_CHARACTER_SLOTS, vp);
        std::vector<uint8_t> rgba;
        window_->read_pixels(rgba);
        return rgba;
    };
    const std::vector<uint8_t> walking = picture();
    const std::vector<uint8_t> png = qv::encode_png_rgba(W, H, walking.data());

    const std::filesystem::path reference = std::filesystem::path(QV_SOURCE_DIR) / "tests/gfx/fixtures/model_draw_walk.png";
    const char* write = std::getenv("QV_WRITE_REFERENCE");
    if (write && std::string(write) == "1") {
        std::ofstream(reference, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
    }
    std::ifstream in(reference, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no reference picture " << reference << " (QV_WRITE_REFERENCE=1 writes it)";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qv::Image_rgba expected;
    ASSERT_TRUE(qv::decode_image(bytes.data(), bytes.size(), expected));
    ASSERT_EQ(expected.width, W);
    ASSERT_EQ(expected.height, H);
    const double walking_share = matching_share(walking, expected.pixels);
    EXPECT_GE(walking_share, SHARE);
    if (walking_share < SHARE) {
        const std::filesystem::path actual = std::filesystem::temp_directory_path() / "model_draw_walk.actual.png";
        std::ofstream(actual, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                       static_cast<std::streamsize>(png.size()));
        ADD_FAILURE() << "the picture drawn is in " << actual;
    }

    // Another pose of the same machine is another picture.
    machine.start_motion("attack1", state);
    for (int f = 0; f < 10; ++f) machine.compute_pose(state, false);
    state.colour_set = &colours;
    const std::vector<uint8_t> attacking = picture();
    const double attacking_share = matching_share(attacking, expected.pixels);
    EXPECT_LT(attacking_share, SHARE);
    if (const char* keep = std::getenv("QV_KEEP_PICTURES")) {
        const std::vector<uint8_t> other = qv::encode_png_rgba(W, H, attacking.data());
        std::ofstream(std::filesystem::path(keep) / "model_draw_attack.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    }
    RecordProperty("walking_share", std::to_string(walking_share));
    RecordProperty("attacking_share", std::to_string(attacking_share));

    std::lock_guard<std::recursive_mutex> lock(shared_device_lock());
    manager.release_device_objects();
    manager.free_stage(map);
}

} // namespace
