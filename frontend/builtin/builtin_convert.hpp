// The low-speed conversion of the desktop converter: BMP to MAG without the library, in
// four steps through the temporary files "kaprone.flg", "kaprone.pic", "kaprone.fla" and
// "kaprone.flb", with progress reported to the window after every unit of work.
//
// It writes the same MAG layout as the library, with the BMP header's sizes and field
// offsets, the palette conversion, the MAG records, the line geometry and the copy
// positions shared with it; where the two differ by design (always 16 or 256 palette
// entries, rows always L bytes apart, the bytes beyond the width converted as they stand
// in the file) this converter keeps its own rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korumi/error.hpp"
#include "korumi/platform.hpp"

namespace wkaprone {

inline constexpr std::string_view kStepNames[4] = {
    "  Step 1 : make flag pic",
    "  Step 2 : xor flag",
    "  Step 3 : make flag_a flag_b",
    "  Step 4 : make mag",
};

// Widths and heights the run handles: 1 to 32,767.
inline constexpr std::int32_t kBuiltinMaxSide = 32767;

// What the window shows while the run works.
class BuiltinView {
public:
    virtual ~BuiltinView() = default;
    // The run passed its checks and starts converting (hourglass, waiting text).
    virtual void converting() = 0;
    // A step begins: the bar is cleared and the help line names the step.
    virtual void step_started(int step, std::string_view name) = 0;
    // A progress point: the fraction done of the current step, 0 to 1.
    virtual void progress(double fraction) = 0;
    // Pending window events are processed.
    virtual void pump() = 0;
    // Asked after every pump: true when the program is ending and the run is to stop. The
    // run stops before it begins to write the MAG file; once writing, it completes it.
    virtual bool stop_requested() const { return false; }
};

struct BuiltinRequest {
    std::string bmp_path;
    std::string mag_path;
    std::string preamble;  // MagPreamble, CP932 bytes
    std::string temp_dir;  // the run's own directory (empty: the current directory)
};

enum class BuiltinOutcome : std::uint8_t {
    completed,
    not_bmp,         // no "BM" signature
    cannot_convert,  // not 4 or 8 bits per pixel, compressed, an information header other
                     // than 40, 108 or 124 bytes, a size out of range, rows that begin
                     // inside the 16- or 256-entry colour table, or rows that end beyond
                     // the end of the file (from the start, or because it lost its end
                     // during the run)
    failed,          // a file could not be read, created or written; the source or the
                     // destination leads to a temporary file; a temporary file's name was
                     // changed by another program during the run
    interrupted,     // the view asked the run to stop: no MAG file was written
};

struct BuiltinResult {
    BuiltinOutcome outcome = BuiltinOutcome::failed;
    // The reason of a run that did not complete: the rule of the library's that stopped
    // it (not_bmp: not_a_bmp; cannot_convert: the rule the picture breaks, none for rows
    // that begin inside the colour table, which `short_colour_table` tells), and the
    // system's errno where the system refused a file (0: it gave none).
    korumi::Error error = korumi::Error::none;
    int os_error = 0;
    bool short_colour_table = false;
    std::uint32_t bmp_size = 0;  // bfSize of the BMP header
    std::uint64_t mag_size = 0;  // bytes written to the MAG file
};

// Converts request.bmp_path into request.mag_path. The temporary files are read back
// through the descriptors that made them and removed on every path; a source or a
// destination that leads to one of them is refused before anything is touched. The MAG
// file is opened (and an existing one emptied) only in the last step, once the other
// three have succeeded: a run that fails or stops before keeps the file as it was.
// `platform` is the file layer the run goes through (tests make it fail).
BuiltinResult Builtin_Run(const BuiltinRequest& request, BuiltinView& view,
                          korumi::Platform& platform);

}  // namespace wkaprone
