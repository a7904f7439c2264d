// Loads the print library as ZEPPS does (the same link, the C++ runtime linked in) and ends at
// once, so its start-up is the loader's work for the library and everything it needs.
#include <cups/cups.h>

int main(int argc, char* argv[]) {
    // A real reference keeps the library among the program's needs; it never runs.
    if (argc > 1 && argv[1] == nullptr) {
        cupsFreeOptions(0, nullptr);
    }
    return 0;
}
