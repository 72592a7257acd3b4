// The character preview: one character model of the match world, animated and seen
// by a camera of its own that turns around it, drawn into the scene's 512 x 512
// render target (the selection screen puts that on screen as a quad) or straight
// onto the current target with the screen's aspect. Loading a new model replaces the
// previous animation state.
#include "client/scene/chara_preview.h"

#include "client/battle/battle_panels.h"
#include "client/shell/model_draw.h"
#include "client/shell/render_device.h"
#include "client/scene/scene.h"
#include "data/math/angles.h"
#include "platform/os/console.h"

namespace {

constexpr float PREVIEW_NEAR = 3.0f;
constexpr float PREVIEW_FAR = 10000.0f;
constexpr float TARGET_HALF = 1.28f;         // the square target's half extent at the near plane
constexpr float SCREEN_HALF_HEIGHT = 1.5f;

// Slots with their own camera distance and height.
constexpr int32_t SLOT_TALL = 11;
constexpr int32_t SLOT_FAR = 13;

// The main model of the preview's slot (null when the slot is outside the table or
// holds none).
Model* preview_model(const Game_Scene& s, int32_t slot) {
    const Model_manager* models = s.match.resources.models.get();
    if (!models || slot < 0 || slot >= MODEL_CHARACTER_SLOTS) return nullptr;
    return models->characters[static_cast<size_t>(slot)].main();
}

// Poses computed per drawn frame, so the animation keeps the simulation's pace at
// every draw rate.
int poses_per_draw(const Game_Scene& s) {
    const uint8_t mode = s.host.frame_rate_mode ? *s.host.frame_rate_mode : 1;
    return mode == 2 ? 2 : mode == 3 ? 3 : 1;
}

void pose_and_draw(Game_Scene& s, Model& model, const Color_set* colours, bool hold, const Matrix4& projection) {
    Motion_state& motion = *s.preview_motion;
    motion.colour_set = colours;
    const Matrix4 view = preview_view_matrix(s.preview_slot, s.preview_camera[0], s.preview_camera[1]);
    s.device->set_projection(projection.m);
    for (int i = poses_per_draw(s); i > 0; --i) model.compute_pose(motion, hold);
    _DRAWITEM item;
    item.init();
    fill_model_draw_item_first_variant(item, static_cast<int8_t>(s.preview_slot), motion, Vec3{}, matrix_identity(),
                                       DRAW_COLOUR_OPAQUE);
    const Model_manager& models = *s.match.resources.models;
    model_draw::draw_item(models.characters[static_cast<size_t>(s.preview_slot)], s.device, item,
                          matrix_multiply(view, projection));
}

} // namespace

Vec3 preview_eye(int32_t slot, float pitch, float turn) {
    Vec3 eye{0.0f, 50.0f, 120.0f};
    if (slot == SLOT_TALL) eye = {0.0f, 70.0f, 200.0f};
    if (slot == SLOT_FAR) eye = {0.0f, 0.0f, 550.0f};
    return rotate_xy_deg(pitch, turn - 180.0f, eye);
}

Matrix4 preview_view_matrix(int32_t slot, float pitch, float turn) {
    Vec3 at{0.0f, 50.0f, 0.0f};
    if (slot == SLOT_TALL) at = {0.0f, 70.0f, 0.0f};
    if (slot == SLOT_FAR) at = {0.0f, 0.0f, 0.0f};
    return matrix_look_at_lh(preview_eye(slot, pitch, turn), at);
}

const Color_set* preview_colour_set(const Model& model, int32_t colour) {
    if (model.colour_sets.empty()) return nullptr;
    // A colour past the model's sets (the random choice's 4, a bad record) wears the first.
    const size_t index = colour >= 0 && static_cast<size_t>(colour) < model.colour_sets.size()
                             ? static_cast<size_t>(colour)
                             : 0;
    return model.colour_sets[index].get();
}

void Game_Scene::load_preview_model(int32_t slot, const char* motion) {
    preview_motion.reset();
    preview_slot = static_cast<int8_t>(slot);
    Model* model = preview_model(*this, preview_slot);
    if (!model) {
        // A world without a drawing device keeps no models to show: nothing to say there.
        const Model_manager* models = match.resources.models.get();
        if (models && models->variant() == Model_variant::client)
            qv::console_printf("The preview has no model in slot %d.\n", preview_slot);
        return;
    }
    if (!motion || !model->motions.find(motion)) {
        qv::console_printf("The preview model of slot %d has no motion \"%s\".\n", preview_slot, motion ? motion : "");
        return;
    }
    auto state = std::make_unique<Motion_state>();
    state->clear();
    model->start_motion(motion, *state);
    preview_motion = std::move(state);
}

void draw_preview_model(Game_Scene& s, int32_t colour) {
    const Render_target_set& target = s.preview_target;
    if (!s.device || !target.surface || !target.saved) return;
    s.device->set_render_target(target.surface);
    s.device->clear(0x00000000u, 1.0f);
    Model* model = s.preview_motion ? preview_model(s, s.preview_slot) : nullptr;
    if (model) {
        const Matrix4 projection = perspective_off_center_lh(-TARGET_HALF, TARGET_HALF, -TARGET_HALF, TARGET_HALF,
                                                             PREVIEW_NEAR, PREVIEW_FAR);
        pose_and_draw(s, *model, preview_colour_set(*model, colour), false, projection);
    }
    s.device->set_render_target(target.saved);
}

void draw_preview_model_screen_aspect(Game_Scene& s, int32_t hold) {
    if (!s.device || !s.preview_motion) return;
    Model* model = preview_model(s, s.preview_slot);
    if (!model) return;
    const float w = SCREEN_HALF_HEIGHT * static_cast<float>(s.host.screen_width) /
                    static_cast<float>(s.host.screen_height > 0 ? s.host.screen_height : 1);
    const Matrix4 projection =
        perspective_off_center_lh(-w, w, -SCREEN_HALF_HEIGHT, SCREEN_HALF_HEIGHT, PREVIEW_NEAR, PREVIEW_FAR);
    pose_and_draw(s, *model, preview_colour_set(*model, 0), hold != 0, projection);
}
