// The stub az with its own answers, log and system tools.
#include "test_support/stub_az.hpp"

#include "platform/cosmos_client/credential.hpp"

#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <sstream>

namespace larkspur::test_support {
namespace {

// What the stub and the tests' own little scripts run; never az or azd.
constexpr std::array<std::string_view, 24> kSystemTools = {
    "bash", "sh", "env",  "cat",  "echo", "printf", "sleep", "rm",   "mkdir", "touch", "cp",      "mv",
    "date", "tr", "head", "tail", "sed",  "grep",   "wc",    "kill", "true",  "false", "dirname", "chmod",
};
constexpr std::array<std::string_view, 2> kSystemFolders = {"/usr/bin", "/bin"};

void link_system_tools(const fs::path& folder) {
    fs::create_directories(folder);
    for (const std::string_view tool : kSystemTools) {
        for (const std::string_view system_folder : kSystemFolders) {
            const fs::path program = fs::path(system_folder) / tool;
            if (::access(program.c_str(), X_OK) == 0) {
                fs::create_symlink(program, folder / tool);
                break;
            }
        }
    }
}

std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> folders;
    while (!path.empty()) {
        const auto end = path.find(':');
        folders.emplace_back(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    }
    return folders;
}

bool inside(const fs::path& folder, const fs::path& parent) {
    const auto relative = folder.lexically_normal().lexically_relative(parent.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

fs::path stub_az_folder() { return fs::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures" / "az"; }

fs::path signed_in_answers() { return stub_az_folder() / "signed-in"; }

StubAz::StubAz(Start start)
    : m_root("az"),
      m_answers_env("AZ_STUB_DIR", (m_root / "answers").string()),
      m_log_env("AZ_STUB_LOG", (m_root / "az.log").string()),
      m_path_env("PATH", stub_az_folder().string() + ":" + (m_root / "tools").string()) {
    // Like a new sign-in, a new stub drops the program's cached tokens, so that no token of an
    // earlier test is served.
    platform::cosmos_client::forget_tokens();
    fs::create_directories(answers());
    if (start == Start::SignedIn) fs::copy(signed_in_answers(), answers(), fs::copy_options::recursive);
    link_system_tools(tools());
}

void StubAz::answer(const std::string& command, const std::string& standard_output, const std::string& standard_error,
                    int exit_code) const {
    write_file(answers() / (command + ".stdout"), standard_output);
    write_file(answers() / (command + ".stderr"), standard_error);
    write_file(answers() / (command + ".exit"), std::to_string(exit_code) + "\n");
}

std::vector<std::vector<std::string>> StubAz::invocations() const {
    std::vector<std::vector<std::string>> result;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> arguments;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) arguments.push_back(field);
        if (line.ends_with('\t')) arguments.emplace_back();
        result.push_back(std::move(arguments));
    }
    return result;
}

std::string StubAz::path_without_az() const { return tools().string(); }

std::string StubAz::path_with_az_vanishing_after(const std::string& command) const {
    const fs::path bin = m_root / "vanishing-bin";
    write_file(bin / "az",
               "#!/bin/bash\n"
               "words=\"$*\"\n"
               "[[ \"$words\" == \"" +
                   command +
                   " \"* ]] && rm -- \"$0\"\n"
                   "exec \"" +
                   (stub_az_folder() / "az").string() + "\" \"$@\"\n");
    fs::permissions(bin / "az", fs::perms::owner_all);
    return bin.string() + ":" + tools().string();
}

std::vector<std::string> foreign_folders(std::string_view path) {
    const fs::path temporary = fs::temp_directory_path();
    std::vector<std::string> foreign;
    for (const std::string& folder : split_path(path)) {
        const fs::path entry(folder);
        const bool in_temporary =
            inside(entry, temporary) && entry.lexically_relative(temporary).begin()->string().starts_with("larkspur-");
        const bool in_fixtures = inside(entry, fs::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures");
        if (!in_temporary && !in_fixtures) foreign.push_back(folder);
    }
    return foreign;
}

fs::path find_on_path(std::string_view path, std::string_view program) {
    for (const std::string& folder : split_path(path)) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string cli_local_time(std::chrono::seconds from_now) {
    const std::time_t later = std::time(nullptr) + from_now.count();
    std::tm local{};
    localtime_r(&later, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.123456", &local);
    return text;
}

}  // namespace larkspur::test_support
