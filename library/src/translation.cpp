// The message catalogue of the text domain "korumi" (korumi/translate.h), found once per
// process: in KORUMI_LOCALEDIR when it is set, otherwise in the locale directory of the
// prefix the library is installed in (the library's own file tells the prefix, so an
// installation under any prefix finds its catalogue), otherwise in the locale directory
// of the configured prefix. Windows and the page have no catalogue: English throughout.
#include "korumi/translate.h"

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

extern "C" const char* korumi_translate(const char* english) {
    return english;
}

#else

#include <dlfcn.h>
#include <libintl.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr const char* text_domain = "korumi";

// The prefix of an installed library: its directory less the library directory below
// the prefix (KORUMI_INSTALL_LIBDIR, "lib/x86_64-linux-gnu"), or empty when the library
// is not where an installation puts it (a build tree, a program linked statically).
std::string installed_prefix() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&korumi_translate), &info) == 0 || !info.dli_fname)
        return {};
    std::string_view file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos || file.front() != '/') return {};
    const std::string_view dir = file.substr(0, slash);
    const std::string_view libdir = KORUMI_INSTALL_LIBDIR;
    if (libdir.empty() || libdir.front() == '/' || dir.size() <= libdir.size() ||
        !dir.ends_with(libdir) || dir[dir.size() - libdir.size() - 1] != '/')
        return {};
    return std::string(dir.substr(0, dir.size() - libdir.size() - 1));
}

std::string locale_dir() {
    if (const char* dir = ::secure_getenv("KORUMI_LOCALEDIR"); dir && *dir) return dir;
    const std::string_view relative = KORUMI_INSTALL_LOCALEDIR;
    if (!relative.empty() && relative.front() != '/') {
        if (std::string prefix = installed_prefix(); !prefix.empty())
            return prefix + "/" + std::string(relative);
    }
    return KORUMI_INSTALL_FULL_LOCALEDIR;
}

void bind_catalogue() {
    const std::string dir = locale_dir();
    ::bindtextdomain(text_domain, dir.c_str());
    // The texts reach the program in UTF-8 whatever the locale's codeset; the programs
    // put them into the locale's codeset where they print.
    ::bind_textdomain_codeset(text_domain, "UTF-8");
}

}  // namespace

extern "C" const char* korumi_translate(const char* english) {
    // An empty message id would give the catalogue's header.
    if (!english || !*english) return english;
    static std::once_flag bound;
    std::call_once(bound, bind_catalogue);
    return ::dgettext(text_domain, english);
}

#endif
