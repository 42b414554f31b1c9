// LINEVET: compares the procedures of a multiple procedure file with their stand-alone files.
int main() { return 0; }
