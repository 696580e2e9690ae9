#include <iostream>

#include "cli_app.h"

int main(int argc, char** argv) { return orv::cli::RunCli(argc, argv, std::cout, std::cerr); }
