// A Python object's bytes for the length of a call (bytes, bytearray, memoryview, mmap,
// a numpy array: any contiguous buffer). The view is held, so the object cannot be
// resized or freed while a conversion reads it without the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace korumi::python {

class InputBytes {
public:
    // `what` names the argument in the TypeError of an object without a buffer.
    InputBytes(pybind11::handle object, const char* what);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

}  // namespace korumi::python
