// The stub az (tests/fixtures/az/az) as the only az a test can start. Its answers and its log
// live in a temporary folder of its own; PATH holds only the stub's folder and a folder of links
// to the few system tools that scripts need, so no az or azd of the machine can ever be found.
// AZ_STUB_DIR, AZ_STUB_LOG and PATH are put back when the object goes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_folder.hpp"

namespace larkspur::test_support {

// tests/fixtures/az: the stub and its answer sets.
[[nodiscard]] fs::path stub_az_folder();
// The answers of a signed-in user whose token the test gateway accepts.
[[nodiscard]] fs::path signed_in_answers();

class StubAz {
 public:
    enum class Start {
        Empty,     // no answers: every command fails until the test sets its answer
        SignedIn,  // a copy of the signed-in answers
    };
    explicit StubAz(Start start = Start::Empty);

    // The answer of the command whose words (the arguments before the first option) are
    // `command`, joined by "-" as the stub names its answer files.
    void answer(const std::string& command, const std::string& standard_output, const std::string& standard_error = "",
                int exit_code = 0) const;

    // Every logged run, one list of arguments each.
    [[nodiscard]] std::vector<std::vector<std::string>> invocations() const;

    // A PATH holding only the system tools, so that no az can be found.
    [[nodiscard]] std::string path_without_az() const;
    // A PATH whose az answers like the stub until it has run `command`, after which it is gone,
    // so the next az cannot be started.
    [[nodiscard]] std::string path_with_az_vanishing_after(const std::string& command) const;

    [[nodiscard]] const fs::path& root() const { return m_root.path(); }
    [[nodiscard]] fs::path answers() const { return m_root / "answers"; }
    [[nodiscard]] fs::path log() const { return m_root / "az.log"; }
    // The folder of system tools on PATH; a test may put stand-ins of its own there (an azd).
    [[nodiscard]] fs::path tools() const { return m_root / "tools"; }

 private:
    TempFolder m_root;
    ScopedEnv m_answers_env;
    ScopedEnv m_log_env;
    ScopedEnv m_path_env;
};

// The entries of a PATH that no test owns: everything outside this program's temporary
// folders and the source tree's test fixtures. Empty for every PATH a stub hands a child.
[[nodiscard]] std::vector<std::string> foreign_folders(std::string_view path);

// "2026-12-16 11:15:00.123456": the local time `from_now` from now, as older CLIs print the
// token's expiresOn.
[[nodiscard]] std::string cli_local_time(std::chrono::seconds from_now);

// The first executable `program` in the folders of `path`, or an empty path.
[[nodiscard]] fs::path find_on_path(std::string_view path, std::string_view program);

}  // namespace larkspur::test_support
