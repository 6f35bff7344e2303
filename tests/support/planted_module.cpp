// A module planted where the program must never look: loading it leaves a
// mark, the file PULSORO_TEST_PLANTED_MARK names.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void leaveMark()
{
    if (const char *mark = std::getenv("PULSORO_TEST_PLANTED_MARK"))
        if (std::FILE *file = std::fopen(mark, "w"))
            std::fclose(file);
}
