#include "client/scene/game_scene.h"
