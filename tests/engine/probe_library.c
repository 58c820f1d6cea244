/* A small library that the tests load at run time, as the reader loads the engine. */
#include "tests/engine/probe_library.h"

int probe_answer(void) {
    return 42;
}

double probe_half(double x) {
    return x / 2;
}

const char* probe_echo(const char* text) {
    return text;
}
