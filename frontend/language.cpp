/*
 * Turns a locale into one of two languages and installs the matching translator in the running
 * application. Language_Install tries the directories in the order given and falls back to Qt's
 * Japanese texts, so its return value, not the language asked for, tells the caller what the
 * windows show.
 */
#include "language.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <memory>

#include "message_box.hpp"

#ifndef WKAPRONE_INSTALLED_TRANSLATIONS
#error "WKAPRONE_INSTALLED_TRANSLATIONS: the installed catalogues relative to the program"
#endif

namespace wkaprone {

const char* const kEnglishCatalogue = "wkaprone_en.qm";

Language Language_Of(const QLocale& locale) {
    return locale.language() == QLocale::Japanese ? Language::japanese : Language::english;
}

QStringList Catalogue_Dirs(const QString& program_dir) {
    const QDir dir(program_dir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("translations"))),
            QDir::cleanPath(dir.filePath(QStringLiteral(WKAPRONE_INSTALLED_TRANSLATIONS)))};
}

Language Language_Install(Language language, const QStringList& catalogue_dirs) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return Language::japanese;
    if (language == Language::japanese) {
        QtTranslations_Load();
        return Language::japanese;
    }
    const QString name = QString::fromLatin1(kEnglishCatalogue);
    // The object name set below marks an installed catalogue, so a second call finds it here and
    // adds no duplicate.
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) {
        return Language::english;
    }
    auto translator = std::make_unique<QTranslator>();
    for (const QString& dir : catalogue_dirs) {
        if (!translator->load(name, dir)) continue;
        translator->setObjectName(name);
        // Until the installation succeeds the unique_ptr deletes the translator; afterwards the
        // application owns it as its parent. A refused installation skips the remaining
        // directories and goes to the Japanese fallback.
        if (!QCoreApplication::installTranslator(translator.get())) break;
        translator.release()->setParent(application);
        return Language::english;
    }
    QtTranslations_Load();
    return Language::japanese;
}

}  // namespace wkaprone
