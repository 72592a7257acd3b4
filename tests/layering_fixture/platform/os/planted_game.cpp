#include "game/core/character.h"
