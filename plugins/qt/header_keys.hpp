// The header texts of a MAG file as the text keys of a QImage: "Machine" (the machine
// code), "User" (the user name) and "Comment", in Unicode; the file holds them in CP932.
//
// Written, they are composed as the command-line tool composes --machine, --user and
// --memo (compose_header_text: the machine code cut to at most 4 bytes and padded to 4, a
// blank, the user name cut to at most 17 bytes and padded to 18, a blank, the comment;
// each text cut at whole characters); a key that is not set is blank.
// Read, the machine code is bytes 8 to 11 and the user name bytes 12 to 29 without the
// blanks around them, and the comment runs from byte 30 to the 0x1A without the blanks
// before it (this system writes two there, the user name's padding and the blank after
// it), so that what was written is read back.
//
// Bytes that the Unicode text cannot give back (bytes that are no CP932, each read as
// U+FFFD, and the codes CP932 has twice for one character, written back as the other) are
// kept as they were in a key of their own beside the text: "MachineBytes", "UserBytes",
// "CommentBytes", two lower-case hex digits a byte. Written, such a key takes the place of
// its text while the text is still the one those bytes read as (or that text on one line,
// as QImageReader::text() gives it); a text changed since is written as any other text.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <string>

#include "korumi/mag_info.hpp"

namespace korumi::qt {

inline constexpr const char* machine_key = "Machine";
inline constexpr const char* user_key = "User";
inline constexpr const char* comment_key = "Comment";
inline constexpr const char* machine_bytes_key = "MachineBytes";
inline constexpr const char* user_bytes_key = "UserBytes";
inline constexpr const char* comment_bytes_key = "CommentBytes";

// The keys and their texts: the three texts, each followed by its bytes key when it has
// one. `file`: the MAG file from its first byte, at least up to the comment's 0x1A.
QList<QPair<QString, QString>> header_keys(const QByteArray& file, const MagInfo& info);
void set_header_keys(QImage& image, const QByteArray& file, const MagInfo& info);

// Qt hands texts to and from an image handler as one "Description": "key: text" pairs
// parted by blank lines (QImageReader::text() before the pixels are read,
// QImageWriter::setText()). description_of joins the keys so; with_description gives the
// image with the header keys that `description` sets (others are left out), the rest of
// its keys as they were.
QString description_of(const QList<QPair<QString, QString>>& keys);
QImage with_description(const QImage& image, const QString& description);

// The header text for the encoder, in CP932. Empty: `text` is ready; otherwise why not (a
// character CP932 cannot hold, a 0x1A that would end the comment).
QString header_text_of(const QImage& image, std::string& text);

}  // namespace korumi::qt
