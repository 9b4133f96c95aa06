/*
 * Finds a shared library, opens it with the system's loader and resolves entry points in it.
 * Library_Locate picks the path, Load opens it and fills the function pointers, and Last_Reason
 * calls through two of them, so it reports something only after a Load that returned bound. The
 * object owns the handle and closes it when it is destroyed.
 */
#include "korumi_library.hpp"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef KORUMI_LIBRARY_SONAME
#error "KORUMI_LIBRARY_SONAME: the runtime name of the library (libkorumi.so.0)"
#endif

namespace wkaprone {
namespace {

constexpr const char* kLibraryRuntimeName = KORUMI_LIBRARY_SONAME;

// The spellings tried for a name bound without regard to case: as written, upper case,
// lower case.
void* Symbol_Find(void* handle, const QByteArray& name) {
    // For kConvertFunction the tries are CNV_tomag, CNV_TOMAG and cnv_tomag, in that order; the
    // first one exported wins.
    for (const QByteArray& spelling : {name, name.toUpper(), name.toLower()}) {
        if (void* symbol = dlsym(handle, spelling.constData())) return symbol;
    }
    return nullptr;
}

}  // namespace

QStringList Library_Candidates(const QString& program_dir) {
    const QDir dir(program_dir);
    return {dir.absoluteFilePath(QString::fromLatin1(kLibraryFile)),
            QString::fromLatin1(kLibraryRuntimeName)};
}

QString Library_Locate(const QString& program_dir) {
    const QStringList candidates = Library_Candidates(program_dir);
    return QFileInfo::exists(candidates.front()) ? candidates.front() : candidates.back();
}

KorumiLibrary::KorumiLibrary() = default;
KorumiLibrary::~KorumiLibrary() = default;

void KorumiLibrary::Closer::operator()(void* handle) const {
    dlclose(handle);
}

KorumiLibrary::Status KorumiLibrary::Load(const QString& library_path) {
    if (status_ == Status::bound) return status_;
    failure_.clear();
    // RTLD_NOW resolves the library's undefined symbols here, so an unresolvable one fails the
    // load instead of a later call.
    handle_.reset(dlopen(QFile::encodeName(library_path).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!handle_) {
        // dlerror clears its message once it is read, so it is called a single time and right
        // after the failed dlopen.
        const char* reason = dlerror();
        failure_ = reason ? QString::fromLocal8Bit(reason) : QString();
        status_ = Status::no_library;
        return status_;
    }
    convert_ = reinterpret_cast<CnvToMag>(Symbol_Find(handle_.get(), kConvertFunction));
    last_error_ = reinterpret_cast<LastError>(dlsym(handle_.get(), "korumi_last_error"));
    error_text_ = reinterpret_cast<ErrorText>(dlsym(handle_.get(), "korumi_error_text"));
    // The conversion alone decides the status. The two error functions may be missing; Last_Reason
    // then returns the empty reason.
    status_ = convert_ ? Status::bound : Status::no_function;
    return status_;
}

KorumiLibrary::Reason KorumiLibrary::Last_Reason() const {
    if (status_ != Status::bound || !last_error_ || !error_text_) return {};
    const int code = last_error_();
    if (code == 0) return {};
    const char* text = error_text_(code);
    return {code, text ? QString::fromUtf8(text) : QString()};
}

}  // namespace wkaprone
