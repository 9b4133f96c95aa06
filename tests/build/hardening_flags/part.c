/* Defines one plain function that takes nothing and returns 0. */
int korumi_hardening_part(void) {
    return 0;
}
