#include "client/scene/scene_draw.h"
