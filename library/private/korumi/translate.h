/* The library's texts in the user's language: the project's programs (the tool, the
 * picture layer, the Qt plugin, the gdk-pixbuf loader) look up their messages in the
 * library's message catalogue, the text domain "korumi", through this one function.
 *
 * korumi_translate(english) gives the translation of an English message for the language
 * of the calling program's LC_MESSAGES, in UTF-8, or the English text itself when the
 * catalogue has none (the C locale, a language without a catalogue, Windows, the page).
 * The program must have called setlocale(LC_ALL, ""); the library never calls setlocale
 * or textdomain, which belong to the program. The result lives as long as the program.
 *
 * The catalogue is looked for in the directory of KORUMI_LOCALEDIR when it is set (the
 * tests use the build's catalogue), otherwise in the installed locale directory of the
 * library's own prefix. */
#ifndef KORUMI_TRANSLATE_H
#define KORUMI_TRANSLATE_H

/* As KORUMI_PRIVATE (korumi/private.hpp), in a form C compilers take too. */
#if defined(_WIN32)
#define KORUMI_PRIVATE_C
#else
#define KORUMI_PRIVATE_C __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KORUMI_PRIVATE_C const char* korumi_translate(const char* english);

#ifdef __cplusplus
}
#endif

/* Marks a text for the catalogue where it is looked up later (tables of texts). */
#define KORUMI_N_(text) text

#endif
