// a comment naming client/shell/shell.h is no include
#include <vector>
  #  include "client/shell/shell.h"
