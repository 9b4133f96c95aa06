/* The version three ways: korumi.h's macros must be the project's version as CMake has it
 * (passed in as KORUMI_CMAKE_VERSION_*), and korumi_version() of the shared library must
 * say the same as the macros.
 *
 *   version_check   (exit status 0 when all agree) */
#include <stdio.h>
#include <string.h>

#include "korumi.h"

int main(void) {
    int failures = 0;
    const int header[3] = {KORUMI_VERSION_MAJOR, KORUMI_VERSION_MINOR, KORUMI_VERSION_PATCH};
    const int project[3] = {KORUMI_CMAKE_VERSION_MAJOR, KORUMI_CMAKE_VERSION_MINOR,
                            KORUMI_CMAKE_VERSION_PATCH};
    for (int i = 0; i < 3; ++i) {
        if (header[i] != project[i]) {
            fprintf(stderr, "korumi.h says %d.%d.%d, the project %d.%d.%d\n", header[0], header[1],
                    header[2], project[0], project[1], project[2]);
            ++failures;
            break;
        }
    }
    char expected[64];
    snprintf(expected, sizeof expected, "%d.%d.%d", header[0], header[1], header[2]);
    const char* running = korumi_version();
    if (running == NULL || strcmp(running, expected) != 0) {
        fprintf(stderr, "korumi_version() says \"%s\", korumi.h %s\n", running ? running : "(null)",
                expected);
        ++failures;
    }
    if (strcmp(KORUMI_VERSION_TEXT, expected) != 0) {
        fprintf(stderr, "KORUMI_VERSION_TEXT is \"%s\", not %s\n", KORUMI_VERSION_TEXT, expected);
        ++failures;
    }
    if (failures == 0) printf("version %s\n", running);
    return failures != 0;
}
