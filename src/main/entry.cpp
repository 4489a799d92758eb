// The `quenlar` executable: everything happens in run_main.
#include "src/main/main.hpp"
#include "src/main/process_arguments.hpp"

int main(int argc, char** argv) { return quenlar::run_main(quenlar::process_arguments(argc, argv)); }
