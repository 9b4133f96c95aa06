// korumi: converts BMP files to MAG and MAG files to BMP from the command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"

namespace {

constexpr const char* usage_text =
    "usage: korumi tomag BMP MAG [--machine TEXT] [--user TEXT] [--memo TEXT] [--temp DIR]\n"
    "       korumi tobmp MAG BMP\n"
    "\n"
    "tomag converts an uncompressed 16- or 256-colour BMP file into a MAG file.\n"
    "tobmp converts a MAG file into an uncompressed 16- or 256-colour BMP file.\n"
    "  --machine TEXT  machine code of the header (4 bytes, padded or cut)\n"
    "  --user TEXT     user name of the header (18 bytes, padded or cut; default KAPRONE)\n"
    "  --memo TEXT     comment of the header\n"
    "  --temp DIR      directory for temporary files (default: $TMPDIR or /tmp)\n"
    "\n"
    "examples: korumi tomag picture.bmp picture.mag --user TARO --memo \"first try\"\n"
    "          korumi tobmp picture.mag picture.bmp\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "korumi: %s\n%s", message.c_str(), usage_text);
    return 2;
}

// A private directory for one conversion's temporary files, so that no two runs share the
// library's fixed temporary names and no other user can plant a file under them.
class PrivateTempDir {
  public:
    explicit PrivateTempDir(const std::string& parent) {
        std::string pattern = (std::filesystem::path(parent) / "korumi.XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    ~PrivateTempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::string default_temp_parent() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

struct TomagArgs {
    std::vector<std::string> files;
    std::string machine, user = "KAPRONE", memo, temp;
};

bool parse_tomag(int argc, char** argv, TomagArgs& args, std::string& error) {
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string* value = nullptr;
        if (arg == "--machine")
            value = &args.machine;
        else if (arg == "--user")
            value = &args.user;
        else if (arg == "--memo")
            value = &args.memo;
        else if (arg == "--temp")
            value = &args.temp;
        else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + std::string(arg);
            return false;
        } else {
            args.files.emplace_back(arg);
            continue;
        }
        if (++i >= argc) {
            error = "option " + std::string(arg) + " needs a value";
            return false;
        }
        *value = argv[i];
    }
    if (args.user.empty()) args.user = "KAPRONE";
    if (args.files.size() != 2) {
        error = "tomag needs a BMP and a MAG file";
        return false;
    }
    if (args.memo.find(static_cast<char>(korumi::comment_end)) != std::string::npos) {
        error = "the memo cannot contain the byte 0x1A";
        return false;
    }
    return true;
}

int run_tomag(int argc, char** argv) {
    TomagArgs args;
    std::string error;
    if (!parse_tomag(argc, argv, args, error)) return usage_error(error);

    PrivateTempDir temp(args.temp.empty() ? default_temp_parent() : args.temp);
    if (temp.path().empty()) {
        std::fprintf(stderr, "korumi: %s: cannot create a temporary directory\n",
                     args.temp.empty() ? default_temp_parent().c_str() : args.temp.c_str());
        return 1;
    }
    korumi::EncodeRequest request;
    request.bmp_path = args.files[0];
    request.mag_path = args.files[1];
    request.header_text = korumi::build_header_text({args.machine, args.user, args.memo});
    request.temp_dir = temp.path();
    const korumi::Result result = korumi::encode_mag(request);
    if (!result) {
        std::fprintf(stderr, "korumi: %s: %s\n", request.bmp_path.c_str(), result.text());
        return 1;
    }
    return 0;
}

int run_tobmp(int argc, char** argv) {
    if (argc != 4) return usage_error("tobmp needs a MAG and a BMP file");
    const korumi::DecodeRequest request{argv[2], argv[3]};
    const korumi::Result result = korumi::decode_bmp(request);
    if (!result) {
        // Failures of the destination name the destination, all others the source.
        const korumi::Error e = result.error();
        const bool destination =
            e == korumi::Error::cannot_create_destination || e == korumi::Error::write_error;
        const std::string& file = destination ? request.bmp_path : request.mag_path;
        std::fprintf(stderr, "korumi: %s: %s\n", file.c_str(), result.text());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (command == "tomag") return run_tomag(argc, argv);
    if (command == "tobmp") return run_tobmp(argc, argv);
    return usage_error("unknown command " + std::string(command));
}
