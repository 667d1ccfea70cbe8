#include "syncd_cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return tallivant::server::runSyncd(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
