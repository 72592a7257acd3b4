/*
 * Turns a machine's collected shot fields into a request on its own queue, and gives the player
 * code number conversions that stay defined for wild input. Bone complaints pass through one
 * locked filter, so a lookup failing every frame prints a single line. Apart from those remembered
 * complaints, nothing here keeps state between calls.
 */
#include "game/player/player_local.h"

#include "data/math/angles.h"
#include "data/model/model.h"
#include "game/player/player_data.h"
#include "platform/os/console.h"
#include "platform/os/cp932.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace player_local {

_SHOTREQUEST Request_fields::request() const {
    _SHOTREQUEST r{};
    const int32_t params[2] = {param1_, param2_};
    r.set_with_params(kind_, owner_, team_, position_, velocity_, damage_, blow_, pitch_, yaw_, size_, hit_scale_,
                      sound_, target_, &params);
    return r;
}

void queue_request(_PLAYERDATA& player, const Request_fields& fields) {
    shot_request_push(player.requests, fields.request());
}

int32_t trunc_to_int(float v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // The bound is 2^31 because a float cannot hold INT32_MAX exactly.
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t stiffness_frames(float stop_wait, float speed, int32_t factor) {
    // Widened before llabs because the magnitude of INT32_MIN does not fit 32 bits; 0.5 x -7 with
    // factor 4 gives -3.5, -3, 3, then 12.
    const int64_t frames = std::llabs(int64_t{trunc_to_int(stop_wait * speed)}) * factor;
    return frames > INT32_MAX ? INT32_MAX : frames < INT32_MIN ? INT32_MIN : static_cast<int32_t>(frames);
}

float fold_180(float degrees) {
    if (!std::isfinite(degrees)) return degrees;
    return wrap_degrees(degrees);
}

float fold_180_once(float degrees) {
    // Exactly 180 and -180 stay; 190 becomes -170, but 900 only drops to 540.
    if (degrees > 180.0f) return degrees - 360.0f;
    if (degrees < -180.0f) return degrees + 360.0f;
    return degrees;
}

namespace {

// Machines without a model share one memory of what was said; a model keeps its own.
std::mutex reported_lock;
std::set<std::string, std::less<>> reported_without_model;

bool first_report(const Model* model, const std::string& key) {
    // One lock guards the shared set and every model's own set.
    const std::lock_guard<std::mutex> guard(reported_lock);
    return (model ? model->reported_missing_bones : reported_without_model).insert(key).second;
}

} // namespace

void report_missing_bone(const Model* model, std::string_view bone) {
    const std::string name(bone);
    // The prefix keeps a bone named "5" distinct from index 5 in the same set.
    if (!first_report(model, "name:" + name)) return;
    if (!model) {
        qv::console_printf("player: no model is loaded for bone \"%s\": the machine's origin stands in for it\n",
                           qv::cp932_to_utf8(name).c_str());
        return;
    }
    qv::console_printf("player: the model has no bone \"%s\": the machine's origin stands in for it\n",
                       qv::cp932_to_utf8(name).c_str());
}

void report_bad_bone_index(const Model* model, int32_t index) {
    if (!first_report(model, "index:" + std::to_string(index))) return;
    qv::console_printf("player: bone index %d is not below the model's %u bones: it is skipped\n", index,
                       model ? model->bone_count : 0u);
}

} // namespace player_local
