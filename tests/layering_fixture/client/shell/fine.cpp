#include "client/config/game_cfg.h"
#include "client/scene/scene.h"
#include "client/shell/render_device.h"
#include "client/sound/sound_system.h"
