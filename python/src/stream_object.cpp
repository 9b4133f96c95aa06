/*
 * Lets Python push MAG bytes in piece by piece and get finished lines back. Each call takes the
 * busy flag first; feed and finish then run the decoder without the GIL. The decoder calls back
 * into the collector, which touches no Python object, and the lines become Python tuples only once
 * the GIL is held again. The facts and, if asked for, the whole picture gather in the collector,
 * and a successful finish turns them into one cached Picture.
 */
#include "stream_object.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "input_bytes.hpp"
#include "korumi/mag_stream.hpp"
#include "picture_object.hpp"

namespace py = pybind11;

namespace korumi::python {
namespace {

// Keeps what the stream delivers: the facts, the lines of the last piece (until they are
// handed to Python) and, when asked to, the whole picture.
class Collector : public MagStreamReceiver {
public:
    explicit Collector(bool keep) : keep_(keep) {}

    Result prepared(const Picture& facts) override {
        facts_ = facts;
        // The stored facts hold no pixels: facts() adds zeros to its own copy, finish() the kept
        // picture.
        facts_->pixels.clear();
        if (keep_) picture_.assign(std::size_t{facts.width} * facts.height, 0);
        return Error::none;
    }
    Result line(std::uint32_t y, const std::uint8_t* indices) override {
        const std::size_t width = facts_->width;
        if (keep_) std::memcpy(picture_.data() + y * width, indices, width);
        fresh_.emplace_back(y, std::vector<std::uint8_t>(indices, indices + width));
        return Error::none;
    }

    const std::optional<Picture>& facts() const { return facts_; }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> take_fresh() {
        return std::exchange(fresh_, {});
    }
    bool keep() const { return keep_; }
    std::vector<std::uint8_t> take_picture() { return std::exchange(picture_, {}); }

private:
    bool keep_;
    std::optional<Picture> facts_;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> fresh_;
    std::vector<std::uint8_t> picture_;
};

// One thread at a time: a call on a stream that another thread is feeding (without the
// GIL) is refused instead of racing it.
class InUse {
public:
    explicit InUse(std::atomic<bool>& busy) : busy_(busy) {
        // exchange() returns the old value, so true means another call holds the flag. The throw
        // leaves the constructor unfinished, so the destructor does not run and the holder's flag
        // stays set.
        if (busy_.exchange(true))
            throw std::runtime_error("the MagStream is in use by another thread");
    }
    ~InUse() { busy_ = false; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    std::atomic<bool>& busy_;
};

class StreamObject {
public:
    explicit StreamObject(bool keep_lines) : collector_(keep_lines), stream_(collector_) {}

    py::list feed(py::handle data) {
        const InUse in_use(busy_);
        // Made before the GIL is released and destroyed after it is back, as it deals with a
        // Python object.
        const InputBytes bytes(data, "data");
        Result r;
        {
            py::gil_scoped_release unlocked;
            r = stream_.feed(bytes.data(), bytes.size());
        }
        // Taken before the result is looked at, so the lines of a failed piece do not stay behind
        // in the collector.
        py::list lines = fresh_lines();
        if (!r) throw_result(r);
        return lines;
    }

    py::object finish() {
        const InUse in_use(busy_);
        Result r;
        {
            py::gil_scoped_release unlocked;
            r = stream_.finish();
        }
        if (!r) throw_result(r);
        if (!collector_.keep()) return py::none();
        // The picture is made once; a later finish() gives the same one.
        if (finished_.is_none()) {
            PictureObject out;
            out.picture = *collector_.facts();
            // Moves the pixels out of the collector, so it can work only once; finished_ keeps the
            // result for later calls.
            out.picture.pixels = collector_.take_picture();
            finished_ = py::cast(std::move(out));
        }
        return finished_;
    }

    py::object facts() {
        const InUse in_use(busy_);
        if (!collector_.facts()) return py::none();
        PictureObject out;
        out.picture = *collector_.facts();
        out.picture.pixels.assign(std::size_t{out.picture.width} * out.picture.height, 0);
        return py::cast(std::move(out));
    }

    bool prepared() {
        // Even a plain read needs the guard: another thread may be inside feed() without the GIL,
        // changing the stream.
        const InUse in_use(busy_);
        return stream_.prepared();
    }
    std::uint32_t lines_done() {
        const InUse in_use(busy_);
        return stream_.lines_done();
    }
    bool complete() {
        const InUse in_use(busy_);
        return stream_.complete();
    }
    std::size_t held_bytes() {
        const InUse in_use(busy_);
        return stream_.held_bytes();
    }

private:
    py::list fresh_lines() {
        py::list out;
        for (auto& [y, indices] : collector_.take_fresh())
            out.append(py::make_tuple(
                y, py::bytes(reinterpret_cast<const char*>(indices.data()), indices.size())));
        return out;
    }

    std::atomic<bool> busy_{false};
    py::object finished_ = py::none();
    // Must stand before stream_: members are built in declaration order, and stream_ is given a
    // reference to it.
    Collector collector_;
    MagStream stream_;
};

}  // namespace

void bind_stream(py::module_& m) {
    py::class_<StreamObject>(m, "MagStream", R"(
MAG bytes decoded as they arrive. feed(piece) returns the lines that piece completed, as
(y, indices) pairs, top line first; facts is a Picture of the header and palette (its
indices 0) once they are in; finish() ends the file and, with keep_lines, returns the
whole Picture. A failure is final: every later call raises it again.)")
        .def(py::init<bool>(), py::kw_only(), py::arg("keep_lines") = true)
        .def("feed", &StreamObject::feed, py::arg("data"), py::pos_only())
        .def("finish", &StreamObject::finish)
        .def_property_readonly("facts", &StreamObject::facts)
        .def_property_readonly("prepared", &StreamObject::prepared)
        .def_property_readonly("lines_done", &StreamObject::lines_done)
        .def_property_readonly("complete", &StreamObject::complete)
        .def_property_readonly("held_bytes", &StreamObject::held_bytes);
}

}  // namespace korumi::python
