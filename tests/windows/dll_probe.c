/* Drives korumi.dll as a program of the original interface does: LoadLibraryA, the
 * exports found by their plain names with GetProcAddress, and paths as ANSI bytes.
 *
 *   dll_probe DLL LIST HEADER_TEXT
 *
 * LIST names one picture a line: for NAME, in\NAME.bmp is converted with CNV_TOMAG to
 * out\NAME.mag, which must hold the bytes of expect\NAME.mag (what the Linux build
 * wrote with HEADER_TEXT); expect\NAME.mag is converted with CNV_TOBMP to
 * out\NAME.bmp, which must hold the bytes of expect\NAME.bmp. Then the refusals: a missing
 * source gives -1 with the reason "cannot open the source", and a call while another
 * conversion (of the largest picture, on another thread) runs gives -1 with KORUMI_BUSY
 * at once; names in code page 932 whose second byte is 0x5C. Prints one line per failed check; the
 * exit status is the number of failures (0: all passed). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int16_t(__stdcall* ToMag)(const char*, const char*, const char*, const char*);
typedef int16_t(__stdcall* ToBmp)(const char*, const char*);
typedef int (*LastError)(void);
typedef const char* (*ErrorText)(int);

static ToMag to_mag;
static ToBmp to_bmp;
static LastError last_error;
static ErrorText error_text;
static int failures;

static const char* header_text;
#define BUSY_CODE 1 /* KORUMI_BUSY */

static void fail(const char* what, const char* name) {
    printf("FAIL %s: %s (last error %d: %s)\n", what, name, last_error(), error_text(last_error()));
    ++failures;
}

/* The whole file, or NULL; *size its length. */
static unsigned char* read_file(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bytes = malloc(*size > 0 ? (size_t)*size : 1);
    if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    return bytes;
}

static int same_bytes(const char* a, const char* b) {
    long na = 0, nb = 0;
    unsigned char* x = read_file(a, &na);
    unsigned char* y = read_file(b, &nb);
    const int same = x && y && na == nb && memcmp(x, y, (size_t)na) == 0;
    free(x);
    free(y);
    return same;
}

static void check_picture(const char* name) {
    char bmp[MAX_PATH], mag[MAX_PATH], want_mag[MAX_PATH], back[MAX_PATH], want_bmp[MAX_PATH];
    snprintf(bmp, sizeof bmp, "in\\%s.bmp", name);
    snprintf(mag, sizeof mag, "out\\%s.mag", name);
    snprintf(want_mag, sizeof want_mag, "expect\\%s.mag", name);
    snprintf(back, sizeof back, "out\\%s.bmp", name);
    snprintf(want_bmp, sizeof want_bmp, "expect\\%s.bmp", name);
    if (to_mag(bmp, mag, header_text, "temp\\") != 0)
        fail("CNV_TOMAG", name);
    else if (!same_bytes(mag, want_mag))
        fail("CNV_TOMAG wrote other bytes than the Linux build", name);
    if (to_bmp(want_mag, back) != 0)
        fail("CNV_TOBMP", name);
    else if (!same_bytes(back, want_bmp))
        fail("CNV_TOBMP wrote other bytes than the Linux build", name);
}

struct Held {
    const char* bmp;
    int16_t result;
};

static DWORD WINAPI held_conversion(LPVOID arg) {
    struct Held* held = arg;
    /* The other thread's own calls may hold the gate for a moment: it tries again. */
    do {
        held->result = to_mag(held->bmp, "out\\held.mag", header_text, "temp\\");
    } while (held->result == -1 && last_error() == BUSY_CODE && (Sleep(1), 1));
    return 0;
}

/* While a conversion of a large picture runs on another thread, every call is refused at
 * once with KORUMI_BUSY: this thread calls every millisecond until it sees that or the
 * other conversion has ended (then the gate was never seen taken, a failure). Once it has
 * ended, calls run again. */
static void check_busy(const char* bmp) {
    struct Held held = {bmp, 0};
    HANDLE thread = CreateThread(NULL, 0, held_conversion, &held, 0, NULL);
    long calls = 0;
    int busy = 0;
    while (!busy && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        ++calls;
        busy = to_bmp("in\\missing.mag", "out\\busy.bmp") == -1 && last_error() == BUSY_CODE;
        if (!busy) Sleep(1); /* leaves the gate free for the other thread to take */
    }
    if (busy && (to_mag("in\\missing.bmp", "out\\busy.mag", header_text, "temp\\") != -1 ||
                 last_error() != BUSY_CODE)) {
        fail("CNV_TOMAG while another conversion ran", "in\\missing.bmp");
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!busy) {
        printf("FAIL no call was refused while %s was converted (%ld calls)\n", bmp, calls);
        ++failures;
    }
    if (held.result != 0) fail("the conversion on the other thread", bmp);
    if (to_bmp("in\\missing.mag", "out\\busy.bmp") != -1 || last_error() == BUSY_CODE)
        fail("CNV_TOBMP after the other conversion", "in\\missing.mag");
}

/* Names in code page 932 whose second byte is 0x5C (the byte of a backslash), as the
 * original interface passes them: the source, the destination and the temporary directory
 * temp\<hyou> (U+8868, 0x95 0x5C). A directory temp\<hyou>krmipic.tmp (and the other two
 * names) stands in the way of a join that takes the 0x5C for a separator, so only the
 * right join succeeds. */
static void check_double_byte_names(const char* bmp, const char* want_mag) {
    static const char dir[] = "temp\\\x95\x5c";
    static const char* const traps[] = {"temp\\\x95\x5ckrmipic.tmp", "temp\\\x95\x5ckrmimap.tmp",
                                        "temp\\\x95\x5ckrmiflg.tmp"};
    static const char source[] = "in\\\x95\x5c.bmp";
    static const char mag[] = "out\\\x95\x5c.mag";
    if (GetACP() != 932) {
        printf("FAIL the ANSI code page is %u, not 932\n", GetACP());
        ++failures;
        return;
    }
    int ready = CreateDirectoryA(dir, NULL) && CopyFileA(bmp, source, TRUE);
    for (int i = 0; i < 3; ++i) ready = ready && CreateDirectoryA(traps[i], NULL);
    if (!ready) {
        fail("cannot make the names in code page 932", dir);
        return;
    }
    if (to_mag(source, mag, header_text, dir) != 0)
        fail("CNV_TOMAG with names in code page 932", source);
    else if (!same_bytes(mag, want_mag))
        fail("CNV_TOMAG with names in code page 932 wrote other bytes", source);
    if (!RemoveDirectoryA(dir)) fail("the temporary directory in code page 932 is not empty", dir);
    for (int i = 0; i < 3; ++i) RemoveDirectoryA(traps[i]);
    DeleteFileA(source); /* so that another run (the other architecture's) can copy it */
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: dll_probe DLL LIST HEADER_TEXT\n", stderr);
        return 100;
    }
    header_text = argv[3];
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) {
        printf("FAIL LoadLibraryA %s: %lu\n", argv[1], GetLastError());
        return 100;
    }
    to_mag = (ToMag)(void (*)(void))GetProcAddress(dll, "CNV_TOMAG");
    to_bmp = (ToBmp)(void (*)(void))GetProcAddress(dll, "CNV_TOBMP");
    last_error = (LastError)(void (*)(void))GetProcAddress(dll, "korumi_last_error");
    error_text = (ErrorText)(void (*)(void))GetProcAddress(dll, "korumi_error_text");
    if (!to_mag || !to_bmp || !last_error || !error_text || !GetProcAddress(dll, "WEP")) {
        puts("FAIL GetProcAddress: an export is missing");
        return 100;
    }
    FILE* list = fopen(argv[2], "r");
    if (!list) {
        printf("FAIL cannot read %s\n", argv[2]);
        return 100;
    }
    char line[MAX_PATH];
    char largest[MAX_PATH] = "";
    long largest_size = -1;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        check_picture(line);
        char bmp[MAX_PATH];
        snprintf(bmp, sizeof bmp, "in\\%s.bmp", line);
        long size = 0;
        unsigned char* bytes = read_file(bmp, &size);
        free(bytes);
        if (size > largest_size) {
            largest_size = size;
            snprintf(largest, sizeof largest, "%s", bmp);
        }
    }
    fclose(list);

    if (to_mag("in\\missing.bmp", "out\\missing.mag", header_text, "temp\\") != -1 ||
        strstr(error_text(last_error()), "cannot open the source") == NULL) {
        fail("CNV_TOMAG of a missing source", "in\\missing.bmp");
    }
    if (to_bmp("in\\missing.mag", "out\\missing.bmp") != -1 ||
        strstr(error_text(last_error()), "cannot open the source") == NULL) {
        fail("CNV_TOBMP of a missing source", "in\\missing.mag");
    }
    if (GetFileAttributesA("out\\missing.mag") != INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesA("out\\missing.bmp") != INVALID_FILE_ATTRIBUTES) {
        fail("a failed conversion left a destination", "out\\missing.*");
    }
    if (largest[0] != '\0') {
        check_busy(largest);
        char want[MAX_PATH];
        snprintf(want, sizeof want, "expect\\%.*s.mag", (int)(strlen(largest) - 7), largest + 3);
        check_double_byte_names(largest, want);
    }
    FreeLibrary(dll);
    return failures;
}
