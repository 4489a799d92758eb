// The `quenlar` executable: everything happens in run_main.
#include "src/main/main.hpp"

int main(int argc, char** argv) { return quenlar::run_main(argc, argv); }
