// The process's standard streams, made safe before anything else runs.
#pragma once

namespace korumi::cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with
// `2>&-` would otherwise give descriptor 2 to the first file it opens (an output, say), and
// every message after that would be written into that file. False when /dev/null cannot
// be opened: the program must then not go on.
bool open_closed_standard_streams();

// A write to a pipe nobody reads (EPIPE) or past the file size limit (EFBIG) is then a
// failed write with a message, not the end of the program with its temporary files left.
void ignore_write_signals();

}  // namespace korumi::cli
