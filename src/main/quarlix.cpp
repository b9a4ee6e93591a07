// QUARLIX: the program's entry. (Being written: the run sequence arrives with the foundation work.)
int main() { return 0; }
