/* A small library that the tests load at run time, as the reader loads the engine. */

int probe_answer(void) {
    return 42;
}

double probe_half(double x) {
    return x / 2;
}
