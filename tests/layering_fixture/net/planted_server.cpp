#include "server/server_state.h"
