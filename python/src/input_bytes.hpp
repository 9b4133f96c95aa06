// A Python object's bytes for the length of a call (bytes, bytearray, memoryview, mmap,
// a numpy array: any contiguous buffer). The conversions read them without the GIL, while
// other threads run: an immutable buffer (bytes) is read where it is, its view held so
// that it cannot go away; the bytes of a mutable one (bytearray, a writable array) are
// copied first, since another thread could change them in the middle of a conversion.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korumi::python {

class InputBytes {
public:
    // `what` names the argument in the TypeError of an object without a buffer.
    InputBytes(pybind11::handle object, const char* what);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    Py_buffer view_{};
    bool held_ = false;               // view_ is held until the destructor
    std::vector<std::uint8_t> copy_;  // a mutable buffer's bytes
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace korumi::python
