#include "client/sound/sound.h"
