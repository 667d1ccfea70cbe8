#include "syncd_cli.h"

#include <iostream>
#include <malloc.h>

int main(int argc, char** argv) {
    // Pull answers and pushes are megabytes each. glibc raises its threshold for mapping large
    // blocks after each one is freed, and then keeps such blocks in the heap of whichever worker
    // thread used them: with many workers the service would hold hundreds of megabytes it no longer
    // uses. A fixed threshold gives every large block back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return tallivant::server::runSyncd(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
