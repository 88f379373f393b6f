#include "platform/font_setup.h"

#include <fontconfig/fontconfig.h>

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {

namespace {

pthread_t reader;
bool reading = false;

void* readFonts(void*) {
    FcInit();
    return nullptr;
}

} // namespace

void startReadingFonts() {
    // Qt takes a launcher's start-up token out of the environment while it opens the display,
    // and fontconfig reads the environment meanwhile. Taking a variable out moves each one after
    // it a place up; with the tokens put last (setenv appends), nothing fontconfig reads moves.
    for (const char* token : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        if (const char* value = std::getenv(token)) {
            const std::string kept = value;
            ::unsetenv(token);
            ::setenv(token, kept.c_str(), 1);
        }
    }
    // Idle priority: the reader runs when a processor would otherwise wait (while the display
    // answers), never instead of the start-up itself. At normal priority it can share the
    // start-up's processor and hold it for a whole time slice.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    sched_param priority{};
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
    pthread_attr_setschedparam(&attributes, &priority);
    reading = pthread_create(&reader, &attributes, readFonts, nullptr) == 0;
    pthread_attr_destroy(&attributes);
}

void finishReadingFonts() {
    if (!reading)
        return;
    reading = false;
    // On a busy machine an idle-priority thread may hardly run. Past the bound the first text
    // reads the configuration itself: fontconfig keeps whichever reading is complete first, and
    // the reader ends on its own.
    constexpr long boundNanoseconds = 25'000'000;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += boundNanoseconds;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    if (pthread_clockjoin_np(reader, nullptr, CLOCK_MONOTONIC, &deadline) != 0)
        pthread_detach(reader);
}

} // namespace platform
