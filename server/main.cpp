// Varnhost: the match server.
#include "server/server_app.h"

int main() { return run_server_program(); }
