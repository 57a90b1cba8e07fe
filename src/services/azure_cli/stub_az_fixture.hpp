// Test support: puts the stub az first on PATH, with its answer files and argument log in a
// fresh temporary folder, and restores the environment afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace larkspur::services::azure_cli::testing {

namespace fs = std::filesystem;

// One environment variable set for the life of the object, then put back as it was.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

inline const fs::path kStubDir = fs::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures" / "az";

class StubAzTest : public ::testing::Test {
protected:
    StubAzTest()
        : m_root(make_root()),
          m_answers_env("AZ_STUB_DIR", (m_root / "answers").string()),
          m_log_env("AZ_STUB_LOG", (m_root / "az.log").string()),
          m_home_env("HOME", (m_root / "home").string()),
          m_path_env("PATH", kStubDir.string() + ":/usr/bin:/bin") {
        fs::create_directories(m_root / "answers");
        fs::create_directories(m_root / "home");
    }
    ~StubAzTest() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // The answer of the command whose words (the arguments before the first option) are
    // `command`, joined by "-" as the stub names its answer files.
    void answer(const std::string& command, const std::string& standard_output,
                const std::string& standard_error = "", int exit_code = 0) {
        write(m_root / "answers" / (command + ".stdout"), standard_output);
        write(m_root / "answers" / (command + ".stderr"), standard_error);
        write(m_root / "answers" / (command + ".exit"), std::to_string(exit_code) + "\n");
    }

    // Every logged invocation, one list of arguments each.
    std::vector<std::vector<std::string>> invocations() const {
        std::vector<std::vector<std::string>> result;
        std::ifstream log(m_root / "az.log");
        for (std::string line; std::getline(log, line);) {
            std::vector<std::string> arguments;
            std::stringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) arguments.push_back(field);
            if (line.ends_with('\t')) arguments.emplace_back();
            result.push_back(std::move(arguments));
        }
        return result;
    }

    // A PATH holding only an empty folder and the system's, so that no az can be found.
    std::string path_without_az() {
        fs::create_directories(m_root / "empty-bin");
        return (m_root / "empty-bin").string() + ":/usr/bin:/bin";
    }

    // A PATH whose az answers like the stub until it has run `command`, after which it is gone,
    // so the next az cannot be started.
    std::string path_with_az_vanishing_after(const std::string& command) {
        const fs::path bin = m_root / "vanishing-bin";
        fs::create_directories(bin);
        write(bin / "az", "#!/bin/bash\n"
                          "words=\"$*\"\n"
                          "[[ \"$words\" == \"" + command + " \"* ]] && rm -- \"$0\"\n"
                          "exec \"" + (kStubDir / "az").string() + "\" \"$@\"\n");
        fs::permissions(bin / "az", fs::perms::owner_all);
        return bin.string() + ":/usr/bin:/bin";
    }

    const fs::path& root() const { return m_root; }

    static void write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    static fs::path make_root() {
        std::string pattern = (fs::temp_directory_path() / "larkspur-az-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    fs::path m_root;
    ScopedEnv m_answers_env;
    ScopedEnv m_log_env;
    ScopedEnv m_home_env;
    ScopedEnv m_path_env;
};

}  // namespace larkspur::services::azure_cli::testing
