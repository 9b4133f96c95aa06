#include "flag_search.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The 256-bit path is chosen at run time on x86 processors; elsewhere the SSE2 path is the
// widest (WebAssembly: Emscripten compiles SSE2 to its 128-bit SIMD, and has no AVX2).
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define KORUMI_AVX2_DISPATCH 1
#endif

namespace korumi {

static inline void put_flag(std::uint8_t* flags, std::uint32_t x, std::uint8_t flag) {
    flags[x / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(flag << 4) : flag;
}

std::uint32_t search_units(const std::uint8_t* const* lines, std::uint32_t first, std::uint32_t end,
                           std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored) {
    const std::uint8_t* line = lines[0];
    const auto line_at = [lines](unsigned dy) { return lines[dy]; };
    std::uint32_t count = 0;
    for (std::uint32_t x = first; x < end; ++x) {
        const std::uint8_t flag = unit_flag(line_at, x, y);
        if (flag == 0) {
            stored[2 * count] = line[2 * std::size_t{x}];
            stored[2 * count + 1] = line[2 * std::size_t{x} + 1];
            ++count;
        }
        put_flag(flags, x, flag);
    }
    return count;
}

#if defined(__SSE2__)

namespace {

// The copy positions that line y can use, in search order.
struct UsablePositions {
    const std::uint8_t* line[15];
    std::size_t back[15];  // bytes to the left: 2 * dx
    short code[15];
    std::size_t count = 0;

    UsablePositions(const std::uint8_t* const* lines, std::uint32_t y) {
        for (const std::uint8_t v : search_order) {
            const CopyPosition p = position_table[v];
            if (p.dy > y) continue;
            line[count] = lines[p.dy];
            back[count] = 2 * std::size_t{p.dx};
            code[count] = static_cast<short>(v);
            ++count;
        }
    }
    // Leaving the search early pays only where pictures usually settle: after the left
    // neighbour, after it and the unit above (the two that flat areas and their edges
    // take), and after the positions up to four lines up.
    static bool settle_point(std::size_t i) { return i <= 1 || i == 6; }
};

// Keeps the even bits of a 16-bit byte mask: one bit per 16-bit lane.
inline unsigned lane_bits(unsigned byte_mask) {
    unsigned x = byte_mask & 0x5555;
    x = (x | x >> 1) & 0x3333;
    x = (x | x >> 2) & 0x0F0F;
    return (x | x >> 4) & 0x00FF;
}

// Four flag bytes from eight 16-bit flags: byte k = flag 2k << 4 | flag 2k + 1.
inline std::uint32_t pack_nibbles(__m128i flag) {
    const __m128i pairs = _mm_and_si128(
        _mm_or_si128(_mm_slli_epi32(flag, 4), _mm_srli_epi32(flag, 16)), _mm_set1_epi32(0xFF));
    const __m128i words = _mm_packs_epi32(pairs, pairs);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Appends the lanes of `units` without a match (bit per lane in `open`) to `stored`. Each
// lane is written to the next free place, which moves on only for the kept lanes, so up
// to 16 bytes are written however many are kept.
inline std::uint32_t keep_units(std::uint8_t* stored, const std::uint8_t* units, unsigned open) {
    std::uint32_t count = 0;
    for (int lane = 0; lane < 8; ++lane) {
        std::memcpy(stored + 2 * std::size_t{count}, units + 2 * lane, 2);
        count += (open >> lane) & 1;
    }
    return count;
}

// Eight units at a time: each usable position is compared with all eight at once, in
// search order; a unit keeps the first position that matched. From the eighth unit on
// every position's source lies inside the line.
std::uint32_t search_sse2(const UsablePositions& pos, const std::uint8_t* line, std::uint32_t first,
                          std::uint32_t end, std::uint8_t* flags, std::uint8_t* stored) {
    std::uint32_t count = 0;
    for (std::uint32_t x = first; x + 8 <= end; x += 8) {
        const std::size_t at = 2 * std::size_t{x};
        const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        __m128i flag = _mm_setzero_si128();
        __m128i open = _mm_set1_epi16(-1);  // lanes without a match so far
        for (std::size_t i = 0; i < pos.count; ++i) {
            const __m128i source =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.line[i] + (at - pos.back[i])));
            const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(source, unit), open);
            flag = _mm_or_si128(flag, _mm_and_si128(hit, _mm_set1_epi16(pos.code[i])));
            open = _mm_andnot_si128(hit, open);
            if (UsablePositions::settle_point(i) && _mm_movemask_epi8(open) == 0) break;
        }
        const std::uint32_t packed = pack_nibbles(flag);
        std::memcpy(flags + x / 2, &packed, 4);
        const unsigned open_lanes = lane_bits(static_cast<unsigned>(_mm_movemask_epi8(open)));
        if (open_lanes != 0)
            count += keep_units(stored + 2 * std::size_t{count}, line + at, open_lanes);
    }
    return count;
}

#if defined(KORUMI_AVX2_DISPATCH)

// Sixteen units at a time, the same search with 256-bit vectors.
__attribute__((target("avx2"))) std::uint32_t search_avx2(const UsablePositions& pos,
                                                          const std::uint8_t* line,
                                                          std::uint32_t first, std::uint32_t end,
                                                          std::uint8_t* flags,
                                                          std::uint8_t* stored) {
    std::uint32_t count = 0;
    for (std::uint32_t x = first; x + 16 <= end; x += 16) {
        const std::size_t at = 2 * std::size_t{x};
        const __m256i unit = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + at));
        __m256i flag = _mm256_setzero_si256();
        __m256i open = _mm256_set1_epi16(-1);
        for (std::size_t i = 0; i < pos.count; ++i) {
            const __m256i source = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(pos.line[i] + (at - pos.back[i])));
            const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi16(source, unit), open);
            flag = _mm256_or_si256(flag, _mm256_and_si256(hit, _mm256_set1_epi16(pos.code[i])));
            open = _mm256_andnot_si256(hit, open);
            if (UsablePositions::settle_point(i) && _mm256_testz_si256(open, open)) break;
        }
        const std::uint32_t low = pack_nibbles(_mm256_castsi256_si128(flag));
        const std::uint32_t high = pack_nibbles(_mm256_extracti128_si256(flag, 1));
        std::memcpy(flags + x / 2, &low, 4);
        std::memcpy(flags + x / 2 + 4, &high, 4);
        const auto open_bytes = static_cast<unsigned>(_mm256_movemask_epi8(open));
        if (open_bytes == 0xFFFFFFFFu) {
            std::memcpy(stored + 2 * std::size_t{count}, line + at, 32);
            count += 16;
        } else if (open_bytes != 0) {
            count += keep_units(stored + 2 * std::size_t{count}, line + at,
                                lane_bits(open_bytes & 0xFFFF));
            count += keep_units(stored + 2 * std::size_t{count}, line + at + 16,
                                lane_bits(open_bytes >> 16));
        }
    }
    return count;
}

const bool has_avx2 = __builtin_cpu_supports("avx2");

#else

const bool has_avx2 = false;

#endif

// Sixteen units at a time as two vectors of eight, where there is no 256-bit path
// (WebAssembly, processors without AVX2): the comparisons of the two halves do not wait
// for each other, so they overlap as the lanes of the 256-bit path do, and the search
// leaves early only when all sixteen units have their position. The flags and units kept
// are those of search_sse2.
std::uint32_t search_sse2_pairs(const UsablePositions& pos, const std::uint8_t* line,
                                std::uint32_t first, std::uint32_t end, std::uint8_t* flags,
                                std::uint8_t* stored) {
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    std::uint32_t count = 0;
    for (std::uint32_t x = first; x + 16 <= end; x += 16) {
        const std::size_t at = 2 * std::size_t{x};
        const __m128i unit_low = load(line + at);
        const __m128i unit_high = load(line + at + 16);
        __m128i flag_low = _mm_setzero_si128();
        __m128i flag_high = _mm_setzero_si128();
        __m128i open_low = _mm_set1_epi16(-1);
        __m128i open_high = _mm_set1_epi16(-1);
        for (std::size_t i = 0; i < pos.count; ++i) {
            const std::uint8_t* source = pos.line[i] + (at - pos.back[i]);
            const __m128i code = _mm_set1_epi16(pos.code[i]);
            const __m128i hit_low =
                _mm_and_si128(_mm_cmpeq_epi16(load(source), unit_low), open_low);
            const __m128i hit_high =
                _mm_and_si128(_mm_cmpeq_epi16(load(source + 16), unit_high), open_high);
            flag_low = _mm_or_si128(flag_low, _mm_and_si128(hit_low, code));
            flag_high = _mm_or_si128(flag_high, _mm_and_si128(hit_high, code));
            open_low = _mm_andnot_si128(hit_low, open_low);
            open_high = _mm_andnot_si128(hit_high, open_high);
            if (UsablePositions::settle_point(i) &&
                _mm_movemask_epi8(_mm_or_si128(open_low, open_high)) == 0)
                break;
        }
        const std::uint32_t low = pack_nibbles(flag_low);
        const std::uint32_t high = pack_nibbles(flag_high);
        std::memcpy(flags + x / 2, &low, 4);
        std::memcpy(flags + x / 2 + 4, &high, 4);
        const auto open_bytes_low = static_cast<unsigned>(_mm_movemask_epi8(open_low));
        const auto open_bytes_high = static_cast<unsigned>(_mm_movemask_epi8(open_high));
        if ((open_bytes_low & open_bytes_high) == 0xFFFF) {
            std::memcpy(stored + 2 * std::size_t{count}, line + at, 32);
            count += 16;
        } else {
            if (open_bytes_low != 0)
                count += keep_units(stored + 2 * std::size_t{count}, line + at,
                                    lane_bits(open_bytes_low));
            if (open_bytes_high != 0)
                count += keep_units(stored + 2 * std::size_t{count}, line + at + 16,
                                    lane_bits(open_bytes_high));
        }
    }
    return count;
}

// How the groups of sixteen units are searched: not at all (groups of eight), with one
// 256-bit vector, or with two of 128 bits.
enum class Sixteen { none, avx2, pairs };

std::uint32_t search_line_as(const std::uint8_t* const* lines, std::uint32_t unit_width,
                             std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored,
                             Sixteen sixteen) {
    // Units 0 to 7 may lie closer to the left edge than a position reaches; the units
    // after the last whole group are too few for a vector.
    const std::uint32_t head = unit_width < 8 ? unit_width : 8;
    std::uint32_t count = search_units(lines, 0, head, y, flags, stored);
    const UsablePositions pos(lines, y);
    std::uint32_t x = head;
    if (sixteen != Sixteen::none) {
        const std::uint32_t wide_end = x + (unit_width - x) / 16 * 16;
        std::uint8_t* out = stored + 2 * std::size_t{count};
#if defined(KORUMI_AVX2_DISPATCH)
        if (sixteen == Sixteen::avx2)
            count += search_avx2(pos, lines[0], x, wide_end, flags, out);
        else
#endif
            count += search_sse2_pairs(pos, lines[0], x, wide_end, flags, out);
        x = wide_end;
    }
    const std::uint32_t body_end = x + (unit_width - x) / 8 * 8;
    count += search_sse2(pos, lines[0], x, body_end, flags, stored + 2 * std::size_t{count});
    count += search_units(lines, body_end, unit_width, y, flags, stored + 2 * std::size_t{count});
    return count;
}

}  // namespace

std::uint32_t search_line_upto(const std::uint8_t* const* lines, std::uint32_t unit_width,
                               std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored,
                               unsigned vector_bits) {
    if (vector_bits < 128) return search_units(lines, 0, unit_width, y, flags, stored);
    const Sixteen sixteen =
        vector_bits < 256 ? Sixteen::none : (has_avx2 ? Sixteen::avx2 : Sixteen::pairs);
    return search_line_as(lines, unit_width, y, flags, stored, sixteen);
}

std::uint32_t search_line_pairs(const std::uint8_t* const* lines, std::uint32_t unit_width,
                                std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored) {
    return search_line_as(lines, unit_width, y, flags, stored, Sixteen::pairs);
}

#else

std::uint32_t search_line_upto(const std::uint8_t* const* lines, std::uint32_t unit_width,
                               std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored,
                               unsigned) {
    return search_units(lines, 0, unit_width, y, flags, stored);
}

std::uint32_t search_line_pairs(const std::uint8_t* const* lines, std::uint32_t unit_width,
                                std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored) {
    return search_units(lines, 0, unit_width, y, flags, stored);
}

#endif

std::uint32_t search_line(const std::uint8_t* const* lines, std::uint32_t unit_width,
                          std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored) {
    return search_line_upto(lines, unit_width, y, flags, stored, 256);
}

// Collects whole lines of output in a block and appends them to a file when the next
// line would not fit, so that a file mode costs one write per block, not one per line.
class LineSpooler {
public:
    LineSpooler(Block& block, File* file) : block_(block), file_(file) {}
    // Where the next `size` bytes go; flushes first when they would not fit.
    Result reserve(std::uint32_t size, std::uint8_t*& out) {
        if (file_ && used_ + size > block_.size()) KORUMI_TRY(flush());
        out = block_.data() + used_;
        return {};
    }
    void commit(std::uint32_t size) { used_ += size; }
    Result flush() {
        if (file_ && used_ > 0 && file_->write(block_.data(), used_) < 0)
            return {Error::temp_write_error, file_->error()};
        if (file_) used_ = 0;
        return {};
    }

private:
    Block& block_;
    File* file_;
    std::uint32_t used_ = 0;
};

namespace {

// The flag search of one line at a time, the lines held in the 17-line window.
Result search_one_by_one(RowReader& rows, const EncodePlan& plan, Block& window_block,
                         LineSpooler& flags, LineSpooler& pixels, SearchOutputs& out) {
    const LineGeometry& g = plan.geometry;
    LineWindow window(window_block.data(), g.stride);
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        KORUMI_TRY(rows.read_next(window.current()));
        std::uint8_t* line_flags = nullptr;
        std::uint8_t* line_pixels = nullptr;
        KORUMI_TRY(flags.reserve(g.flag_width, line_flags));
        KORUMI_TRY(pixels.reserve(g.stride, line_pixels));
        std::memset(line_flags, 0, g.flag_width);
        const std::uint32_t count =
            search_line(window.lines(), g.unit_width, y, line_flags, line_pixels);
        flags.commit(g.flag_width);
        pixels.commit(2 * count);
        out.stored_units += count;
        window.advance();
    }
    return {};
}

// Bytes of rows that one batch of the threaded search holds at most (besides the 16 lines
// above it): the batch's flags and stored units take about as much again.
constexpr std::size_t batch_bytes = 512 * 1024;

// The batches of the threaded search: the 16 lines above the batch, then its lines, each
// `stride` bytes (bytes past a row's end stay 0, as in the window); and each line's flags
// and stored units until they are handed on in order.
class SearchBatch {
public:
    SearchBatch(const LineGeometry& g, std::uint32_t lines)
        : g_(g),
          lines_(lines),
          rows_((std::size_t{window_lines - 1} + lines) * g.stride, 0),
          // Left as allocated: a line's flags are cleared before its search, and of its
          // stored units only those written are read, so pages never written stay untouched.
          flags_(new std::uint8_t[std::size_t{lines} * g.flag_width]),
          stored_(new std::uint8_t[std::size_t{lines} * g.stride]),
          counts_(lines) {}

    std::uint32_t capacity() const { return lines_; }
    // Row `i` of the batch (0: its first line).
    std::uint8_t* row(std::uint32_t i) {
        return rows_.data() + (std::size_t{window_lines - 1} + i) * g_.stride;
    }

    // Searches lines first to end - 1 of the batch, whose first line is line y0.
    void search(std::uint32_t y0, std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t i = first; i < end; ++i) {
            const std::uint8_t* lines[window_lines];
            for (std::uint32_t d = 0; d < window_lines; ++d)
                lines[d] = rows_.data() + (std::size_t{window_lines - 1} + i - d) * g_.stride;
            std::uint8_t* line_flags = flags_.get() + std::size_t{i} * g_.flag_width;
            std::memset(line_flags, 0, g_.flag_width);
            counts_[i] = search_line(lines, g_.unit_width, y0 + i, line_flags,
                                     stored_.get() + std::size_t{i} * g_.stride);
        }
    }

    // Hands on the results of the first `count` lines in their order.
    Result hand_on(std::uint32_t count, LineSpooler& flags, LineSpooler& pixels,
                   SearchOutputs& out) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* line_flags = nullptr;
            std::uint8_t* line_pixels = nullptr;
            KORUMI_TRY(flags.reserve(g_.flag_width, line_flags));
            KORUMI_TRY(pixels.reserve(g_.stride, line_pixels));
            std::memcpy(line_flags, flags_.get() + std::size_t{i} * g_.flag_width, g_.flag_width);
            std::memcpy(line_pixels, stored_.get() + std::size_t{i} * g_.stride, 2 * counts_[i]);
            flags.commit(g_.flag_width);
            pixels.commit(2 * counts_[i]);
            out.stored_units += counts_[i];
        }
        return {};
    }

    // The last 16 of the `count` lines just searched become the lines above the next batch.
    void advance(std::uint32_t count) {
        std::memmove(rows_.data(), rows_.data() + std::size_t{count} * g_.stride,
                     std::size_t{window_lines - 1} * g_.stride);
    }

private:
    const LineGeometry& g_;
    std::uint32_t lines_;
    std::vector<std::uint8_t> rows_;
    std::unique_ptr<std::uint8_t[]> flags_;
    std::unique_ptr<std::uint8_t[]> stored_;
    std::vector<std::uint32_t> counts_;
};

// The threads that search the bands of every batch of one picture, started once. Band 0
// is the caller's, and so is the band of a thread that could not be started. Each batch
// is one round: the caller hands it out, searches its own bands and waits for the others.
class BandPool {
public:
    BandPool(SearchBatch& batch, unsigned bands) : batch_(batch), bands_(bands) {
        try {
            helpers_.reserve(bands - 1);
            for (unsigned b = 1; b < bands; ++b) helpers_.emplace_back([this, b] { serve(b); });
        } catch (const std::exception&) {
            // The bands of the threads not started are the caller's.
        }
    }
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;
    ~BandPool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }

    // Searches the `count` lines of the batch, whose first is line y0.
    void search(std::uint32_t y0, std::uint32_t count) {
        const auto started = static_cast<unsigned>(helpers_.size());
        {
            const std::lock_guard lock(mutex_);
            y0_ = y0;
            count_ = count;
            busy_ = started;
            ++round_;
        }
        wake_.notify_all();
        search_band(0, y0, count);
        for (unsigned b = started + 1; b < bands_; ++b) search_band(b, y0, count);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void search_band(unsigned band, std::uint32_t y0, std::uint32_t count) {
        const auto first = static_cast<std::uint32_t>(std::uint64_t{count} * band / bands_);
        const auto end = static_cast<std::uint32_t>(std::uint64_t{count} * (band + 1) / bands_);
        batch_.search(y0, first, end);
    }

    void serve(unsigned band) {
        std::uint64_t seen = 0;
        for (;;) {
            std::uint32_t y0 = 0, count = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
                y0 = y0_;
                count = count_;
            }
            search_band(band, y0, count);
            const std::lock_guard lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    SearchBatch& batch_;
    const unsigned bands_;
    std::mutex mutex_;
    std::condition_variable wake_;  // a new round, or the end
    std::condition_variable done_;  // every helper's band of the round is searched
    std::uint64_t round_ = 0;
    std::uint32_t y0_ = 0, count_ = 0;
    unsigned busy_ = 0;  // helpers still searching the round
    bool stopping_ = false;
    std::vector<std::thread> helpers_;  // last: the threads go before what they use
};

Result search_in_batches(RowReader& rows, const EncodePlan& plan, SearchBatch& batch,
                         unsigned threads, LineSpooler& flags, LineSpooler& pixels,
                         SearchOutputs& out) {
    BandPool pool(batch, threads);
    for (std::uint32_t y0 = 0; y0 < plan.height;) {
        const std::uint32_t count = std::min(batch.capacity(), plan.height - y0);
        for (std::uint32_t i = 0; i < count; ++i) KORUMI_TRY(rows.read_next(batch.row(i)));
        pool.search(y0, count);
        KORUMI_TRY(batch.hand_on(count, flags, pixels, out));
        batch.advance(count);
        y0 += count;
    }
    return {};
}

}  // namespace

Result flag_search(RowReader& rows, const EncodePlan& plan, Block& window_block, SearchOutputs& out,
                   unsigned threads, std::uint32_t rows_per_thread) {
    LineSpooler flags(out.flags, out.flag_file);
    LineSpooler pixels(out.pixels, out.pixel_file);
    // A thread pays for itself only with enough rows to search.
    const std::uint64_t rows_bytes = std::uint64_t{plan.geometry.stride} * plan.height;
    const std::uint64_t worth = rows_bytes / std::max<std::uint32_t>(rows_per_thread, 1);
    const auto use = static_cast<unsigned>(std::clamp<std::uint64_t>(
        std::min<std::uint64_t>(worth, plan.height), 1, std::max(threads, 1u)));
    std::optional<SearchBatch> batch;
    if (use > 1) {
        const std::size_t fit = std::max<std::size_t>(batch_bytes / plan.geometry.stride, use);
        try {
            batch.emplace(plan.geometry,
                          static_cast<std::uint32_t>(std::min<std::size_t>(fit, plan.height)));
        } catch (const std::bad_alloc&) {
            // Without the memory for a batch the search runs on one thread, as it always can.
        }
    }
    out.threads = batch ? use : 1;
    if (batch)
        KORUMI_TRY(search_in_batches(rows, plan, *batch, use, flags, pixels, out));
    else
        KORUMI_TRY(search_one_by_one(rows, plan, window_block, flags, pixels, out));
    KORUMI_TRY(pixels.flush());
    return flags.flush();
}

}  // namespace korumi
