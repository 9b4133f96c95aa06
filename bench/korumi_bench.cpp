// Encode and decode through the C++ API, from and to files in a temporary directory, each
// beside its floor: the same reads and writes of the same sizes without the conversion.
// Prints Google Benchmark's lines, then a table of each conversion's time over its floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "korumi-bench.XXXXXX").string();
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
    static thread_local Bytes buffer(1 << 16);
    const int fd = ::open(in.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    const int wd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < payload.size()) {
        const ssize_t n = ::write(wd, payload.data() + done, payload.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(wd);
}

struct Case {
    std::string name;
    Bytes bmp;
    Bytes mag;
};

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

Scratch& scratch() {
    static Scratch s;
    return s;
}

const std::string kHeader = korumi::build_header_text({"BNCH", "KAPRONE", "benchmark"});

void prepare(Case& c) {
    const std::string bmp = scratch().file("prep.bmp"), mag = scratch().file("prep.mag");
    write_file(bmp, c.bmp);
    const korumi::Result r = korumi::encode_mag({bmp, mag, kHeader, scratch().path.string()});
    if (!r) throw std::runtime_error(c.name + ": " + r.text());
    std::ifstream in(mag, std::ios::binary);
    c.mag.assign(std::istreambuf_iterator<char>(in), {});
}

void BM_encode(benchmark::State& state, const Case* c) {
    const std::string bmp = scratch().file("e.bmp"), mag = scratch().file("e.mag");
    write_file(bmp, c->bmp);
    const korumi::EncodeRequest request{bmp, mag, kHeader, scratch().path.string()};
    for (auto _ : state) {
        if (!korumi::encode_mag(request)) state.SkipWithError("encode failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

void BM_encode_floor(benchmark::State& state, const Case* c) {
    const std::string bmp = scratch().file("ef.bmp"), mag = scratch().file("ef.mag");
    write_file(bmp, c->bmp);
    for (auto _ : state) file_traffic(bmp, mag, c->mag);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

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
    for (auto _ : state) file_traffic(mag, bmp, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c->bmp.size()));
}

// Keeps the mean time of every run by name for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e9;
            }
        }
    }
    std::map<std::string, double> seconds;
};

void print_table(const TableReporter& reporter) {
    auto get = [&](const std::string& name) {
        auto it = reporter.seconds.find(name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    std::printf("\n%-44s %9s %9s %7s   %9s %9s %7s\n", "picture (BMP bytes)", "enc MB/s", "floor",
                "ratio", "dec MB/s", "floor", "ratio");
    double worst_encode = 0, worst_decode = 0;
    // One conversion's three columns, or dashes when the filter left it out.
    auto columns = [](double mb, double t, double floor, double& worst) {
        char text[64];
        if (t == 0 || floor == 0) return std::string("        -         -       -");
        worst = std::max(worst, t / floor);
        std::snprintf(text, sizeof text, "%9.1f %9.1f %6.2fx", mb / t, mb / floor, t / floor);
        return std::string(text);
    };
    for (const Case& c : cases()) {
        const double mb = c.bmp.size() / 1e6;
        const std::string enc =
            columns(mb, get("encode/" + c.name), get("encode_floor/" + c.name), worst_encode);
        const std::string dec =
            columns(mb, get("decode/" + c.name), get("decode_floor/" + c.name), worst_decode);
        const std::string label = c.name + " (" + std::to_string(c.bmp.size()) + ")";
        std::printf("%-44s %s   %s\n", label.c_str(), enc.c_str(), dec.c_str());
    }
    std::printf("worst ratio: encode %.2fx, decode %.2fx (%u processors)\n", worst_encode,
                worst_decode, std::thread::hardware_concurrency());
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
        benchmark::RegisterBenchmark(("decode/" + c.name).c_str(), BM_decode, &c);
        benchmark::RegisterBenchmark(("decode_floor/" + c.name).c_str(), BM_decode_floor, &c);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter);
    benchmark::Shutdown();
    return 0;
}
