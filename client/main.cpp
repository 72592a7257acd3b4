// QUORVANE: the game client.
int main() { return 0; }
