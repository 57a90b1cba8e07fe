// File reading, replacement through a renamed temporary file, and keeping a file aside.
#include "services/local_store/files.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace larkspur::services::local_store {
namespace fs = std::filesystem;

std::optional<std::string> read_whole_file(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool replace_file(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);

    // A random name, so two running copies of the program never write the same new file.
    std::random_device random;
    const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(tag);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::out | std::ios::noreplace);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

void move_aside(const fs::path& path, std::int64_t now) {
    fs::path target = path;
    target += ".unreadable-" + std::to_string(now);
    std::error_code error;
    for (int attempt = 2;; ++attempt) {
        const bool taken = fs::exists(target, error);
        if (error) return;
        if (!taken) break;
        target = path;
        target += ".unreadable-" + std::to_string(now) + "-" + std::to_string(attempt);
    }
    fs::rename(path, target, error);
}

std::int64_t unix_seconds_now() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return now.time_since_epoch().count();
}

}  // namespace larkspur::services::local_store
