// Temporary folders and files for tests. Every folder is made fresh as
// <temporary folder>/larkspur-<what>-XXXXXX and removed with its object, also when a test fails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace larkspur::test_support {

namespace fs = std::filesystem;

class TempFolder {
 public:
    explicit TempFolder(std::string_view what);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const fs::path& path() const { return m_path; }
    [[nodiscard]] fs::path operator/(const fs::path& relative) const { return m_path / relative; }

 private:
    fs::path m_path;
};

// Writes the file whole, making its folders first.
void write_file(const fs::path& file, std::string_view content);
// The whole file; empty when it cannot be read.
[[nodiscard]] std::string read_file(const fs::path& file);
[[nodiscard]] std::string first_line(const fs::path& file);
[[nodiscard]] std::size_t line_count(const fs::path& file);

}  // namespace larkspur::test_support
