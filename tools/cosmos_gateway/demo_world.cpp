// The demo world's files.
#include "tools/cosmos_gateway/demo_world.hpp"

#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>

namespace larkspur::tools::cosmos_gateway {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Under a temporary name first, so a reader never sees half a file.
bool write_text(const fs::path& file, const std::string& text) {
    fs::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    return !error;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string random_token() {
    std::random_device random;
    std::string token = "demo-";
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", random());
    return token;
}

}  // namespace

std::expected<GatewayOptions, std::string> prepare_demo_world(const DemoWorld& world) {
    std::error_code error;
    fs::create_directories(world.folder, error);
    if (error) return std::unexpected(fmt::format("cannot make {}: {}", world.folder.string(), error.message()));
    const fs::path certificates = world.folder / "certs";
    if (!fs::exists(certificates / "server.key")) {
        auto made = make_throwaway_certificates(certificates);
        if (!made) return std::unexpected(made.error());
    }
    const fs::path token_file = world.folder / "token";
    if (!fs::exists(token_file) && !write_text(token_file, random_token())) {
        return std::unexpected("cannot write " + token_file.string());
    }
    const fs::path roles = world.folder / "roles.txt";
    if (!fs::exists(roles) && !write_text(roles, world.reader_granted ? std::string(kDemoPrincipal) + "\n" : "")) {
        return std::unexpected("cannot write " + roles.string());
    }
    GatewayOptions options;
    options.data_dir = world.data.empty() ? world.source / "tests" / "fixtures" / "demo" : world.data;
    options.cert_file = certificates / "server.pem";
    options.key_file = certificates / "server.key";
    options.tokens = {{read_text(token_file), std::string(kDemoPrincipal)}};
    options.role_table = roles;
    return options;
}

std::expected<void, std::string> finish_demo_world(const DemoWorld& world, const std::string& endpoint) {
    const fs::path signed_in = world.folder / "az-signed-in";
    const fs::path answers = world.folder / "az";
    std::error_code error;
    if (!fs::exists(signed_in)) {
        fs::create_directories(signed_in, error);
        const std::string token = read_text(world.folder / "token");
        for (const auto& entry : fs::directory_iterator(world.source / "tests" / "fixtures" / "demo-az", error)) {
            std::string text = read_text(entry.path());
            text = replace_all(text, "@TOKEN@", token);
            text = replace_all(text, "@ENDPOINT@", endpoint);
            text = replace_all(text, "@PRINCIPAL@", kDemoPrincipal);
            if (!write_text(signed_in / entry.path().filename(), text))
                return std::unexpected("cannot write the az answers");
        }
        if (error) return std::unexpected("cannot read the demo az answers: " + error.message());
    }
    if (!fs::exists(answers)) {
        fs::copy(signed_in, answers, fs::copy_options::recursive, error);
        if (error) return std::unexpected("cannot copy the az answers: " + error.message());
    }
    const std::string environment = fmt::format(
        "LARKSPUR_DEMO_ENDPOINT={}\nPATH_PREFIX={}\nAZ_STUB_DIR={}\nAZ_STUB_ROLE_TABLE={}\nSSL_CERT_FILE={}\n"
        "LARKSPUR_SESSION_BUS_CONFIG={}\n",
        endpoint, (world.source / "tests" / "fixtures" / "az").string(), answers.string(),
        (world.folder / "roles.txt").string(), (world.folder / "certs" / "ca.pem").string(),
        (world.source / "tests" / "fixtures" / "session-bus.conf").string());
    if (!write_text(world.folder / "world.env", environment)) return std::unexpected("cannot write world.env");
    return {};
}

}  // namespace larkspur::tools::cosmos_gateway
