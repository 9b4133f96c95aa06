// The language of the windows. The program is written in Japanese, its source texts, and
// shows them as they are under a Japanese locale; under every other locale (C, en_US, ...)
// it shows the English texts of its catalogue wkaprone_en.qm, which Qt's translation
// calls (tr(), QCoreApplication::translate) look up.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace wkaprone {

enum class Language : std::uint8_t { japanese, english };

// Japanese for a Japanese locale, English for any other.
Language Language_Of(const QLocale& locale);

// The file name of the English catalogue.
extern const char* const kEnglishCatalogue;

// Where the program looks for its catalogue, in this order: "translations" beside the
// program (the build tree), then the installed share/wkaprone/translations, found from the
// program's directory.
QStringList Catalogue_Dirs(const QString& program_dir);

// Puts the language's texts into the application, once: for Japanese Qt's own Japanese
// texts (QtTranslations_Load), for English the program's catalogue from the first of the
// directories that holds it (Qt's own texts are English already). Returns the language
// the windows now show: Japanese when the English catalogue cannot be loaded.
Language Language_Install(Language language, const QStringList& catalogue_dirs);

}  // namespace wkaprone
