// Windows only: a handle owned until it is closed or handed to a C runtime descriptor (the
// kind of descriptor InputSource and OutputSink take there), and the errno of a Windows
// error, so that a reason reads as it does on POSIX.
#pragma once

#include <windows.h>

#include <utility>

namespace korumi {

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : handle_(handle) {}
    WinHandle(WinHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    WinHandle& operator=(WinHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    ~WinHandle() { reset(); }

    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (*this) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A C runtime descriptor (binary mode) that owns the handle from then on; -1, the handle
// still the caller's, when the runtime has no descriptor left.
int descriptor_of(WinHandle& handle);
// The handle of a C runtime descriptor; INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int fd);
// errno for a Windows error code (GetLastError()).
int errno_from_windows(DWORD error);

}  // namespace korumi
