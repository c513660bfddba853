// Entry point of skill-convertor.
int main() { return 0; }
