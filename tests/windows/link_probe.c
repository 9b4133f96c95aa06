/* Links korumi.lib the way a program that includes korumi.h does; not run. Its import
 * table must name CNV_TOMAG, CNV_TOBMP and WEP of korumi.dll undecorated, although a
 * 32-bit compiler calls them as __stdcall symbols (CNV_TOMAG@16). */
#include <stdio.h>

#include "korumi.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int16_t a = CNV_TOMAG(argv[1], argv[2], argv[3], "");
    const int16_t b = CNV_TOBMP(argv[2], argv[1]);
    printf("%d %d %d %s\n", a, b, WEP(0), korumi_error_text(korumi_last_error()));
    return 0;
}
