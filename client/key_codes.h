#pragma once
// Moved: the input-code names live in client/config/.
#include "client/config/key_codes.h"
