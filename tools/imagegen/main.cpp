// The console's image generator: draws every image under res/imgs/.
int main() { return 0; }
