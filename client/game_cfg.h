#pragma once
// Moved: the settings file lives in client/config/.
#include "client/config/game_cfg.h"
