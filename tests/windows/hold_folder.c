/* Holds the folder named by its argument as a running korumi.exe holds its private
 * temporary folder (open, sharing no deletion), says "held" and keeps it until its input
 * ends, for the test of what a later run removes. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HANDLE folder = CreateFileA(argv[1], FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (folder == INVALID_HANDLE_VALUE) return 1;
    puts("held");
    fflush(stdout);
    char c;
    while (fread(&c, 1, 1, stdin) == 1) {
    }
    CloseHandle(folder);
    return 0;
}
