#include "client/shell.h"
