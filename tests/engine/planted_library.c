/* Planted in a folder as if it were the engine: loaded, it ends the program at once, so
   that no test can miss it. */
#include <unistd.h>

__attribute__((constructor)) static void planted(void) {
    static const char kSaid[] = "the planted library was loaded\n";
    if (write(2, kSaid, sizeof kSaid - 1) < 0) {
        /* nothing more to say */
    }
    _exit(86);
}
