#include <cstdio>
int main() { std::puts("quorvane"); return 0; }
