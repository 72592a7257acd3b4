#include "game/shots/shot.h"
#include "platform/gfx/device.h"
