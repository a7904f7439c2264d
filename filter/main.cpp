#include "filter/ZEUAfilterPSA.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // filterMain has closed and checked every output by now. What the libraries would still do
    // at exit (the print library's TLS and directory-service stacks tearing down) only frees
    // memory that the process is about to lose, and costs each job a measurable share of a
    // pass-through's time.
    const int status = filterMain(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status);
}
