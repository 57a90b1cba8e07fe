// Temporary folders made by mkdtemp and removed whole.
#include "test_support/temp_folder.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace larkspur::test_support {
namespace {

// Gives the owner every right on each folder below, so that remove_all can empty it.
void allow_removal(const fs::path& folder) {
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(folder, ignored))) return;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::directory_iterator(folder, ignored)) allow_removal(entry.path());
}

}  // namespace

TempFolder::TempFolder(std::string_view what) {
    std::string pattern = (fs::temp_directory_path() / ("larkspur-" + std::string(what) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (fs::remove_all(m_path, ignored) != static_cast<std::uintmax_t>(-1) && !fs::exists(m_path, ignored)) return;
    // A test took the owner's rights away from a folder inside.
    allow_removal(m_path);
    fs::remove_all(m_path, ignored);
}

void write_file(const fs::path& file, std::string_view content) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::size_t line_count(const fs::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

}  // namespace larkspur::test_support
