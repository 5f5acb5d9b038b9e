// Placeholder entry until the updater shell lands.
int main() { return 0; }
