// kveltar: the printer throughput benchmark.
int main() { return 0; }
