/*
 * Rewrites absolute drive and share paths as text alone: extended_length_path() recognises the
 * form and builds the root, then resolved() cleans the remaining segments and joins them on. The
 * cleaning has to happen here, because Windows does not resolve "." or ".." or turn "/" round in a
 * path with the prefix. No disk is consulted, so ".." removes the segment written before it, even
 * if that is a link.
 */
#include "extended_path.hpp"

#include <vector>

namespace korumi::cli {
namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool has_prefix(std::wstring_view path) {
    return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\") ||
           path.starts_with(L"\\\\.\\");
}

// The segments of `rest`, split at either separator.
std::vector<std::wstring_view> segments_of(std::wstring_view rest) {
    std::vector<std::wstring_view> segments;
    std::size_t start = 0;
    // Runs one step past the end so that the last segment is stored too; an empty `rest` gives one
    // empty segment.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_separator(rest[i])) {
            segments.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

// The segments as Windows resolves them, joined with "\" after `root` (which ends in one).
std::wstring resolved(std::wstring root, std::wstring_view rest) {
    const bool trailing_separator = !rest.empty() && is_separator(rest.back());
    std::vector<std::wstring_view> kept;
    const std::vector<std::wstring_view> segments = segments_of(rest);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::wstring_view segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment.empty() || segment == L".") continue;
        if (segment == L"..") {
            // With nothing kept, ".." is simply dropped: C:\..\a becomes \\?\C:\a.
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        if (last && !trailing_separator) {
            // A last segment such as "..." is eaten whole, which is why emptiness is tested again
            // before it is kept.
            while (!segment.empty() && (segment.back() == L'.' || segment.back() == L' '))
                segment.remove_suffix(1);
        } else if (segment.ends_with(L'.') && !segment.ends_with(L"..")) {
            segment.remove_suffix(1);
        }
        if (!segment.empty()) kept.push_back(segment);
    }
    std::wstring path = std::move(root);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) path += L'\\';
        path += kept[i];
    }
    // With nothing kept, the root's own ending stands and a second "\" would double it.
    if (trailing_separator && !kept.empty()) path += L'\\';
    return path;
}

}  // namespace

std::wstring extended_length_path(std::wstring_view path) {
    // Must come first: \\?\C:\x also starts with two separators and would otherwise be read as a
    // server named "?".
    if (has_prefix(path)) return std::wstring(path);
    // C:\ ...
    if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
        std::wstring root = L"\\\\?\\";
        root += path.substr(0, 2);
        root += L'\\';
        return resolved(std::move(root), path.substr(3));
    }
    // \\server\share ...
    if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) &&
        !is_separator(path[2])) {
        const std::wstring_view rest = path.substr(2);
        std::size_t server_end = 0;
        while (server_end < rest.size() && !is_separator(rest[server_end])) ++server_end;
        std::size_t share_end = server_end + 1;
        while (share_end < rest.size() && !is_separator(rest[share_end])) ++share_end;
        if (server_end + 1 >= rest.size() || share_end == server_end + 1)
            return std::wstring(path);  // no share: nothing Windows could open by it
        std::wstring root = L"\\\\?\\UNC\\";
        root += rest.substr(0, server_end);
        root += L'\\';
        // For server\share\dir, server_end is 6 and share_end 12, so this takes 5 characters from
        // index 7.
        root += rest.substr(server_end + 1, share_end - server_end - 1);
        root += L'\\';
        // Nothing follows the share in this case, so resolved() adds no segment to the shortened
        // root.
        if (share_end >= rest.size()) root.pop_back();  // the share itself
        return resolved(std::move(root),
                        share_end < rest.size() ? rest.substr(share_end + 1) : L"");
    }
    return std::wstring(path);
}

}  // namespace korumi::cli
