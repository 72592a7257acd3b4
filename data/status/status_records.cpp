#include "data/status/status_records.h"

_CAMERASET default_camera_set() {
    _CAMERASET set{};
    set.camera_view[1] = 50.0f;
    set.camera_view[2] = 150.0f;
    set.camera_pos[1] = 100.0f;
    set.camera_pos[2] = -75.0f;
    return set;
}

_ATTACKDATA default_attack_data() {
    _ATTACKDATA a{};
    a.shot_size = 1.0f;
    a.shot_weight = 1.0f;
    a.shot_speed = 1.0f;
    return a;
}
