/* What crosses between the player (in the program) and the sound output (in
 * its module, libpulsoro-wave.so): plain C only, so that nothing of either
 * side's C++ (its classes, its library's layout) crosses. The program hands
 * the module a SoundHost; both sides check that it is of their own build
 * (its size and PULSORO_SOUND_BUILD, made by the build from this header)
 * before anything else, and refuse each other otherwise. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player's requests, in the order they were asked. */
enum PulsoroSoundStep {
    PULSORO_SOUND_STOP = 1,
    PULSORO_SOUND_CLOSE = 2,
    PULSORO_SOUND_OPEN = 3, /* with the path */
    PULSORO_SOUND_PLAY = 4,
    PULSORO_SOUND_PREPARE = 5,
};

/* What the sound output reports. */
enum PulsoroSoundReport {
    PULSORO_SOUND_PLAYED_OUT = 1, /* path: played to its end */
    PULSORO_SOUND_CANNOT_PLAY = 2, /* path, why: it did not open */
    PULSORO_SOUND_NO_OUTPUT = 3, /* why: no server, or it refused or ended the stream */
    PULSORO_SOUND_STOPPED_EARLY = 4, /* path, why: its reads failed or hung while it played */
};

typedef struct PulsoroSoundHost {
    uint32_t size; /* sizeof (PulsoroSoundHost) of the program's build */
    const char *build; /* the program's PULSORO_SOUND_BUILD */
    void *requests; /* handed back to each call below */
    const char *reader; /* the reader process's program */

    /* The next request, 0 when none is queued. *path (an open's, else
     * empty) holds until the next call. */
    int (*next)(void *requests, int *step, const char **path);
    /* Whether a request or the quit is queued. */
    int (*has_work)(void *requests);
    /* Whether the quit was asked: the module then ends what sounds and
     * starts nothing new. */
    int (*quitting)(void *requests);
    /* wake(arg) is called, from any thread, whenever a request or the quit
     * arrives; it must not block. A null wake: nothing to wake. */
    void (*set_wake)(void *requests, void (*wake)(void *), void *arg);
    /* One of PulsoroSoundReport; path and why may be empty, never null. */
    void (*report)(void *requests, int report, const char *path, const char *why);
} PulsoroSoundHost;

/* The module's exports: its build (a string), and its entry point, which
 * does the requests in the calling thread until the quit, then ends the
 * stream, the file and the connection. It returns 0, or 1 without doing
 * anything when the host is of another build. */
#define PULSORO_SOUND_BUILD_SYMBOL "pulsoro_sound_build"
#define PULSORO_SOUND_ENTRY "pulsoro_sound_run"
typedef int (*PulsoroSoundRun)(const PulsoroSoundHost *host);

#ifdef __cplusplus
}
#endif
