// The test printer: a pseudo-terminal that records what the program prints.
int main() { return 0; }
