// Encode and decode through the C++ API, from and to files in a temporary directory, each
// beside its floor: the same reads and writes of the same sizes without the conversion;
// and the codec in memory on the 640 x 400 pictures beside a memcpy of the same bytes and
// libspng on the same indexed picture; and the encoder in memory on the largest pictures
// at 1, 2, 4 and 8 threads. Prints Google Benchmark's lines, then the tables (the median
// of the repetitions where there are several), each with the targets beside the figures:
// "held" or "not held".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "png_reference.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Where the library's temporary files go: as the command-line tool keeps them ($TMPDIR,
// else /dev/shm where it is writable, else /tmp), unless KORUMI_BENCH_TEMP names a place.
fs::path library_temp_parent() {
    // The benchmark's own variable wins over TMPDIR, and a variable set to nothing counts as
    // unset.
    for (const char* name : {"KORUMI_BENCH_TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    // The error_code overload keeps a missing /dev/shm from throwing. Creating entries in a
    // directory takes both write and search permission, hence the two access bits.
    std::error_code ignored;
    if (fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

// Owns a fresh directory and deletes it with its contents at the end of its life. Pass it by
// reference: a copy would delete the same directory when it dies.
struct Scratch {
    explicit Scratch(const fs::path& parent) {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
        // and the path is taken from it after the call.
        std::string pattern = (parent / "korumi-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The floor: read one file whole, then write a file of `write_size` bytes.
void file_traffic(const std::string& in, const std::string& out, const Bytes& payload) {
    // Kept between calls, so the 64 KiB are allocated once per thread and not on each timed
    // iteration.
    static thread_local Bytes buffer(1 << 16);
    const int fd = ::open(in.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    const int wd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop goes on from the first byte not yet
    // written.
    while (done < payload.size()) {
        const ssize_t n = ::write(wd, payload.data() + done, payload.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(wd);
}

// One picture under test. The MAG bytes stay empty until prepare fills them, and main reads that
// emptiness as "not prepared yet".
struct Case {
    std::string name;
    Bytes bmp;
    Bytes mag;
};

// Registered benchmarks and memory cases hold pointers to these elements, so nothing may be added
// once the first pointer is taken: a growing vector would move them.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

// The BMP and MAG files, in the system's temporary directory.
Scratch& scratch() {
    static Scratch s(fs::temp_directory_path());
    return s;
}

// The library's temporary directory.
Scratch& temp() {
    static Scratch s(library_temp_parent());
    return s;
}

// Built once, outside the timed loops, and shared by the file and memory encoders so that both
// write the same header text.
const std::string kHeader = korumi::build_header_text({"BNCH", "KAPRONE", "benchmark"});

// The targets, as the tables print them beside the figures (never asserted).
constexpr double encode_over_floor = 2.5;  // through files: encode time at most x the floor
constexpr double decode_over_floor = 1.5;  // and decode time
constexpr double encode_of_memcpy = 0.01;  // in memory: encode at least this share of memcpy
constexpr double decode_of_memcpy = 0.02;  // and decode
constexpr double encode_over_png = 5;      // encode at least x libspng's encode
constexpr double decode_over_png = 1;      // decode at least x libspng's decode
const unsigned thread_counts[] = {1, 2, 4, 8};

const char* verdict(bool held) {
    return held ? "held" : "not held";
}

// Encodes the BMP once through files to get the MAG bytes that the decoders read and the encode
// floor writes. Throws when the library refuses the picture and then leaves c.mag as it was; main
// uses this to drop fixtures.
void prepare(Case& c) {
    const std::string bmp = scratch().file("prep.bmp"), mag = scratch().file("prep.mag");
    write_file(bmp, c.bmp);
    const korumi::Result r = korumi::encode_mag({bmp, mag, kHeader, temp().path.string()});
    if (!r) throw std::runtime_error(c.name + ": " + r.text());
    std::ifstream in(mag, std::ios::binary);
    c.mag.assign(std::istreambuf_iterator<char>(in), {});
}

// The input file is written before the loop and so is not timed. An iteration covers the whole
// request, from opening the BMP to the finished MAG file, which the next iteration writes again
// under the same name.
void BM_encode(benchmark::State& state, const Case* c) {
    const std::string bmp = scratch().file("e.bmp"), mag = scratch().file("e.mag");
    write_file(bmp, c->bmp);
    const korumi::EncodeRequest request{bmp, mag, kHeader, temp().path.string()};
    for (auto _ : state) {
        // A failure marks the run as an error, and TableReporter then keeps no time for it.
        if (!korumi::encode_mag(request)) state.SkipWithError("encode failed");
    }
    // Throughput counts BMP bytes in the decoders and floors too, so the speeds of one picture can
    // be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

// The same with the intermediate data in memory, as the command-line tool converts BMP
// files of 1 MiB of rows or more: no temporary files.
void BM_encode_no_temp(benchmark::State& state, const Case* c) {
    const std::string bmp = scratch().file("en.bmp"), mag = scratch().file("en.mag");
    write_file(bmp, c->bmp);
    const korumi::EncodeRequest request{bmp, mag, kHeader, ""};
    korumi::EncodeOptions options;
    options.temp_in_memory = true;
    for (auto _ : state) {
        if (!korumi::encode_mag(request, options)) state.SkipWithError("encode failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

// Reads the same BMP and writes the MAG bytes that prepare stored, so the traffic has the
// encoder's sizes without its work.
void BM_encode_floor(benchmark::State& state, const Case* c) {
    const std::string bmp = scratch().file("ef.bmp"), mag = scratch().file("ef.mag");
    write_file(bmp, c->bmp);
    for (auto _ : state) file_traffic(bmp, mag, c->mag);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

// Needs the MAG bytes from prepare, which main runs before it registers this benchmark.
void BM_decode(benchmark::State& state, const Case* c) {
    const std::string mag = scratch().file("d.mag"), bmp = scratch().file("d.bmp");
    write_file(mag, c->mag);
    const korumi::DecodeRequest request{mag, bmp};
    for (auto _ : state) {
        if (!korumi::decode_bmp(request)) state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

void BM_decode_floor(benchmark::State& state, const Case* c) {
    const std::string mag = scratch().file("df.mag"), bmp = scratch().file("df.bmp");
    write_file(mag, c->mag);
    // The decoder writes a BMP of the decoded size: header, colour table, stride x height.
    const Bytes out(c->bmp.size());
    // The payload is all zero bytes; its length is what matters, as it equals that of the original
    // BMP.
    for (auto _ : state) file_traffic(mag, bmp, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

// The codec in memory: the picture as the caller holds it (an index a byte) to MAG bytes
// and back, over BMP-equivalent bytes.
struct MemoryCase {
    // Points into cases(), which must neither grow nor go away while this is in use.
    const Case* c;
    korumi::Picture picture;
    Bytes png_rows;  // the picture packed as PNG rows
    Bytes png;
};

std::vector<MemoryCase>& memory_cases() {
    static std::vector<MemoryCase> all;
    return all;
}

// The largest generated pictures, for the encoder on several threads.
std::vector<MemoryCase>& large_cases() {
    static std::vector<MemoryCase> all;
    return all;
}

void BM_memory_encode(benchmark::State& state, const MemoryCase* m) {
    Bytes mag;
    korumi::OutputSink sink = korumi::OutputSink::memory(mag);
    for (auto _ : state) {
        if (!korumi::encode_mag(m->picture, kHeader, sink)) state.SkipWithError("encode failed");
        // Makes the compiler treat the result as used, so the work that produced it cannot be
        // dropped.
        benchmark::DoNotOptimize(mag.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m->c->bmp.size()));
}

// The same encode with the flag search shared among state.range(0) threads.
void BM_threads_encode(benchmark::State& state, const MemoryCase* m) {
    Bytes mag;
    korumi::OutputSink sink = korumi::OutputSink::memory(mag);
    korumi::PictureEncodeOptions options;
    options.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        if (!korumi::encode_mag(m->picture, kHeader, sink, options))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(mag.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m->c->bmp.size()));
}

void BM_memory_decode(benchmark::State& state, const MemoryCase* m) {
    const korumi::InputSource source =
        korumi::InputSource::memory(m->c->mag.data(), m->c->mag.size());
    korumi::Picture picture;
    for (auto _ : state) {
        if (!korumi::decode_mag(source, picture)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m->c->bmp.size()));
}

// The scan of the indices that an encode in memory makes of a picture of fewer than 256
// colours (the highest index, row by row; a picture that reaches 255 stops early), over
// the picture's bytes.
void BM_index_scan(benchmark::State& state, const MemoryCase* m) {
    for (auto _ : state) benchmark::DoNotOptimize(korumi::colours_reached(m->picture));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * m->picture.pixels.size()));
}

// The physical reference: the same number of bytes copied once in memory.
void BM_memcpy(benchmark::State& state, const MemoryCase* m) {
    const Bytes& from = m->c->bmp;
    Bytes to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume that all memory is read here, so the copy into `to` has to be
        // carried out on each iteration.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}

void BM_png_encode(benchmark::State& state, const MemoryCase* m) {
    std::string error;
    for (auto _ : state) {
        // A new context and a new result vector are made on each iteration, so their allocation is
        // part of the PNG encoding time.
        const Bytes png = korumi::bench::encode_png(m->picture, m->png_rows, error);
        if (png.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(png.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m->c->bmp.size()));
}

void BM_png_decode(benchmark::State& state, const MemoryCase* m) {
    std::string error;
    // Lives across the iterations: decode_png resizes it to the same size each time, so it
    // allocates on the first one alone.
    Bytes rows;
    for (auto _ : state) {
        if (!korumi::bench::decode_png(m->png, rows, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m->c->bmp.size()));
}

// Keeps the time of every run by name for the tables at the end: the median of the
// repetitions when there are several, else the one run.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // Google Benchmark hands over finished runs in batches. The base class prints them first, then
    // the times are stored under the registered name, which the tables build again from a prefix
    // and the picture's name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // Wall time of one iteration in the run's time unit. No benchmark here changes the
            // default of nanoseconds, so dividing by 1e9 gives seconds.
            const double t = run.GetAdjustedRealTime() / 1e9;
            repetitions = std::max<long>(repetitions, static_cast<long>(run.repetitions));
            if (run.run_type == Run::RT_Iteration) {
                // With repetitions, a later one replaces the earlier one here; seconds() then
                // prefers the median, which arrives as an aggregate run. Other aggregates, such as
                // the mean, are passed over.
                single[run.run_name.str()] = t;
            } else if (run.aggregate_name == "median") {
                median[run.run_name.str()] = t;
            }
        }
    }
    // Seconds of one run of `name`, 0 when it did not run.
    double seconds(const std::string& name) const {
        if (auto it = median.find(name); it != median.end()) return it->second;
        if (auto it = single.find(name); it != single.end()) return it->second;
        return 0;
    }
    long repetitions = 1;

private:
    std::map<std::string, double> median, single;
};

void print_file_table(const TableReporter& reporter) {
    std::printf("\nthrough files (%s; the library's temporary files in %s)\n",
                scratch().path.parent_path().c_str(), temp().path.parent_path().c_str());
    std::printf("targets: encode at most %.1fx, decode at most %.1fx the floor, every picture\n",
                encode_over_floor, decode_over_floor);
    std::printf("%-44s %9s %9s %7s %-8s   %9s %9s %7s %-8s\n", "picture (BMP bytes)", "enc MB/s",
                "floor", "ratio", "target", "dec MB/s", "floor", "ratio", "target");
    double worst_encode = 0, worst_decode = 0;
    int encode_over = 0, decode_over = 0, rows = 0;
    // One conversion's four columns, or dashes when the filter left it out.
    int measured = 0;  // conversions, both ways
    auto columns = [&measured](double mb, double t, double floor, double target, double& worst,
                               int& over) {
        char text[80];
        if (t == 0 || floor == 0) return std::string("        -         -       - -       ");
        ++measured;
        worst = std::max(worst, t / floor);
        over += t / floor > target;
        std::snprintf(text, sizeof text, "%9.1f %9.1f %6.2fx %-8s", mb / t, mb / floor, t / floor,
                      verdict(t / floor <= target));
        return std::string(text);
    };
    for (const Case& c : cases()) {
        const double mb = static_cast<double>(c.bmp.size()) / 1e6;
        const int before = measured;
        const std::string enc = columns(mb, reporter.seconds("encode/" + c.name),
                                        reporter.seconds("encode_floor/" + c.name),
                                        encode_over_floor, worst_encode, encode_over);
        const std::string dec = columns(mb, reporter.seconds("decode/" + c.name),
                                        reporter.seconds("decode_floor/" + c.name),
                                        decode_over_floor, worst_decode, decode_over);
        const std::string label = c.name + " (" + std::to_string(c.bmp.size()) + ")";
        std::printf("%-44s %s   %s\n", label.c_str(), enc.c_str(), dec.c_str());
        rows += measured > before;
    }
    // The large pictures the tool encodes without temporary files.
    for (const Case& c : cases()) {
        const double t = reporter.seconds("encode_no_temp/" + c.name);
        const double floor = reporter.seconds("encode_floor/" + c.name);
        if (t == 0 || floor == 0) continue;
        const double mb = static_cast<double>(c.bmp.size()) / 1e6;
        const std::string label = c.name + ", no temporary files";
        std::printf("%-44s %9.1f %9.1f %6.2fx %-8s   (the tool's way)\n", label.c_str(), mb / t,
                    mb / floor, t / floor, verdict(t / floor <= encode_over_floor));
    }
    std::printf(
        "worst ratio: encode %.2fx (target %s, %d of %d over), decode %.2fx (target %s, "
        "%d of %d over)\n",
        worst_encode, verdict(encode_over == 0), encode_over, rows, worst_decode,
        verdict(decode_over == 0), decode_over, rows);
}

void print_memory_table(const TableReporter& reporter) {
    std::printf("\nin memory, one core, GB/s of BMP-equivalent bytes\n");
    std::printf(
        "targets: encode at least %.0f %% of memcpy and %.0fx PNG, decode at least %.0f %% "
        "of memcpy and %.0fx PNG\n",
        100 * encode_of_memcpy, encode_over_png, 100 * decode_of_memcpy, decode_over_png);
    std::printf("%-28s %7s   %7s %7s %7s %-8s   %7s %7s %7s %-8s\n", "picture", "memcpy", "MAG enc",
                "PNG enc", "MAG/PNG", "target", "MAG dec", "PNG dec", "MAG/PNG", "target");
    double least_encode = 0, least_decode = 0, slowest_encode = 0, slowest_decode = 0;
    int encode_missed = 0, decode_missed = 0, rows = 0;
    bool any = false;
    for (const MemoryCase& m : memory_cases()) {
        const std::string& name = m.c->name;
        const double copy = reporter.seconds("memcpy/" + name);
        const double enc = reporter.seconds("memory_encode/" + name);
        const double dec = reporter.seconds("memory_decode/" + name);
        const double png_enc = reporter.seconds("png_encode/" + name);
        const double png_dec = reporter.seconds("png_decode/" + name);
        if (copy == 0 || enc == 0 || dec == 0 || png_enc == 0 || png_dec == 0) continue;
        const double gb = static_cast<double>(m.c->bmp.size()) / 1e9;
        const bool enc_held =
            gb / enc >= encode_of_memcpy * gb / copy && png_enc / enc >= encode_over_png;
        const bool dec_held =
            gb / dec >= decode_of_memcpy * gb / copy && png_dec / dec >= decode_over_png;
        encode_missed += !enc_held;
        decode_missed += !dec_held;
        ++rows;
        std::printf("%-28s %7.2f   %7.2f %7.3f %6.1fx %-8s   %7.2f %7.2f %6.2fx %-8s\n",
                    name.c_str(), gb / copy, gb / enc, gb / png_enc, png_enc / enc,
                    verdict(enc_held), gb / dec, gb / png_dec, png_dec / dec, verdict(dec_held));
        least_encode = any ? std::min(least_encode, png_enc / enc) : png_enc / enc;
        least_decode = any ? std::min(least_decode, png_dec / dec) : png_dec / dec;
        slowest_encode = any ? std::min(slowest_encode, gb / enc) : gb / enc;
        slowest_decode = any ? std::min(slowest_decode, gb / dec) : gb / dec;
        any = true;
    }
    if (any) {
        std::printf(
            "slowest: encode %.2f GB/s (%.1fx PNG at least; target %s, %d of %d missed), decode "
            "%.2f GB/s (%.2fx PNG at least; target %s, %d of %d missed)\n",
            slowest_encode, least_encode, verdict(encode_missed == 0), encode_missed, rows,
            slowest_decode, least_decode, verdict(decode_missed == 0), decode_missed, rows);
    }
}

// The largest pictures encoded in memory at 1, 2, 4 and 8 threads: GB/s on one thread,
// and the speed-up of each count over it. The bytes are the same at every count.
void print_thread_table(const TableReporter& reporter) {
    std::printf("\nin memory, the largest pictures, encode on several threads (%u processors)\n",
                std::thread::hardware_concurrency());
    std::printf("%-28s %9s", "picture", "1 GB/s");
    for (unsigned n : thread_counts)
        if (n > 1) std::printf(" %7s", (std::to_string(n) + " thr").c_str());
    std::printf("\n");
    for (const MemoryCase& m : large_cases()) {
        const std::string base = "threads_encode/" + m.c->name + "/";
        const double one = reporter.seconds(base + "1/real_time");
        if (one == 0) continue;
        std::printf("%-28s %9.2f", m.c->name.c_str(),
                    static_cast<double>(m.c->bmp.size()) / 1e9 / one);
        for (unsigned n : thread_counts) {
            if (n == 1) continue;
            const double t = reporter.seconds(base + std::to_string(n) + "/real_time");
            if (t == 0)
                std::printf(" %7s", "-");
            else
                std::printf(" %6.2fx", one / t);
        }
        std::printf("\n");
    }
}

// The 640 x 400 pictures, read as the caller of the memory face holds them; and the
// largest generated ones.
void prepare_memory_cases() {
    for (const Case& c : cases()) {
        MemoryCase m{&c, {}, {}, {}};
        if (!korumi::read_bmp(korumi::InputSource::memory(c.bmp.data(), c.bmp.size()), m.picture))
            continue;
        if (m.picture.height == 544 && c.name.rfind("fixture/", 0) != 0) {
            large_cases().push_back(std::move(m));
            continue;
        }
        if (m.picture.width != 640 || m.picture.height != 400) continue;
        m.png_rows = korumi::bench::packed_rows(m.picture);
        std::string error;
        m.png = korumi::bench::encode_png(m.picture, m.png_rows, error);
        if (m.png.empty()) throw std::runtime_error(c.name + ": " + error);
        memory_cases().push_back(std::move(m));
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto& p : korumi::bench::generated_corpus())
        cases().push_back({p.name, std::move(p.bmp), {}});
    for (const auto& entry : fs::directory_iterator(KORUMI_FIXTURES)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bmp(std::istreambuf_iterator<char>(in), {});
        Case c{"fixture/" + entry.path().stem().string(), std::move(bmp), {}};
        try {
            prepare(c);
        } catch (const std::exception&) {
            continue;  // the fixtures the library refuses
        }
        cases().push_back(std::move(c));
    }
    for (Case& c : cases()) {
        if (c.mag.empty()) prepare(c);
        benchmark::RegisterBenchmark(("encode/" + c.name).c_str(), BM_encode, &c);
        benchmark::RegisterBenchmark(("encode_floor/" + c.name).c_str(), BM_encode_floor, &c);
        if (c.bmp.size() >= 1024 * 1024)
            benchmark::RegisterBenchmark(("encode_no_temp/" + c.name).c_str(), BM_encode_no_temp,
                                         &c);
        benchmark::RegisterBenchmark(("decode/" + c.name).c_str(), BM_decode, &c);
        benchmark::RegisterBenchmark(("decode_floor/" + c.name).c_str(), BM_decode_floor, &c);
    }
    prepare_memory_cases();
    for (const MemoryCase& m : memory_cases()) {
        const std::string& name = m.c->name;
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), BM_memcpy, &m);
        benchmark::RegisterBenchmark(("memory_encode/" + name).c_str(), BM_memory_encode, &m);
        benchmark::RegisterBenchmark(("index_scan/" + name).c_str(), BM_index_scan, &m);
        benchmark::RegisterBenchmark(("png_encode/" + name).c_str(), BM_png_encode, &m);
        benchmark::RegisterBenchmark(("memory_decode/" + name).c_str(), BM_memory_decode, &m);
        benchmark::RegisterBenchmark(("png_decode/" + name).c_str(), BM_png_decode, &m);
    }
    for (const MemoryCase& m : large_cases()) {
        for (unsigned n : thread_counts) {
            benchmark::RegisterBenchmark(("threads_encode/" + m.c->name).c_str(), BM_threads_encode,
                                         &m)
                ->Arg(n)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_file_table(reporter);
    print_memory_table(reporter);
    print_thread_table(reporter);
    std::printf("(%ld repetitions, medians; %u processors)\n", reporter.repetitions,
                std::thread::hardware_concurrency());
    benchmark::Shutdown();
    return 0;
}
