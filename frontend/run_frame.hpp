// The parts of a conversion run that both runs share and that need no window: the text
// that opens the MAG file, the completion message, and the test of the two files before
// a run.
#pragma once

#include <QString>
#include <string>

#include "korumi/bmp_format.hpp"
#include "korumi/mag_format.hpp"

namespace wkaprone {

// A BMP file holds at least its file header and information header.
inline constexpr qint64 kBmpMinimumSize = korumi::bmp_header_size;

// "MAKI02  ", the machine name in 4 bytes, a blank, the user name in 18 bytes, a blank,
// the memo: the library's header text (korumi::compose_header_text, which cuts the machine
// name to 4 bytes and the user name to 17, each at whole CP932 characters), which the
// writer ends with the mark 0x1A. An empty user name stays blank. A text that holds the
// byte 0x1A is refused (`refused` names it, `text` is empty): it would end the comment
// early and no reader could open the file.
korumi::ComposedHeaderText MagPreamble(const std::string& machine_name,
                                       const std::string& user_name, const std::string& memo_text);

// The ratio mag_size / bmp_size in the form "###.#%": per cent rounded to one decimal,
// no leading zero, the decimal point always written, a zero decimal left out; "---%"
// when the BMP size is 0.
QString Ratio_Format(qint64 bmp_size, qint64 mag_size);

// A size in decimal with a blank where a minus sign would stand.
QString Size_Text(qint64 size);

QString Completion_Text(qint64 bmp_size, qint64 mag_size);

enum class ProbeKind { bmp, mag };

// What the probe of a MAG file found: whether it created the file itself (it did not
// exist), and which file that is.
struct ProbeOutcome {
    bool created = false;
    quint64 device = 0;
    quint64 inode = 0;
    int os_error = 0;  // a failed probe: the system's errno, 0 when the file opened but
                       // is no regular file (or a BMP file shorter than 54 bytes)
};

// The test of a file before a run. A BMP file must be a regular file of at least 54
// bytes and is only read; a MAG file must be a regular file that can be opened for
// writing and is created when it does not exist. An empty name fails. For a MAG file
// `outcome` (when given) tells whether this probe created it: the creation is exclusive,
// so a file that any other program made first counts as existing; for a failed probe of
// either kind it holds the system's reason.
bool File_Probe(const QString& path, ProbeKind kind, ProbeOutcome* outcome = nullptr);

// A name made absolute against the current directory; the empty name stays empty.
QString Name_Absolute(const QString& name);

}  // namespace wkaprone
