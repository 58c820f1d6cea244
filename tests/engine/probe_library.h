#pragma once
/* The probe library's functions (probe_library.c). */

#ifdef __cplusplus
extern "C" {
#endif

int probe_answer(void);
double probe_half(double x);
const char* probe_echo(const char* text);

#ifdef __cplusplus
}
#endif
