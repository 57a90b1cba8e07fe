// File reading, replacement through a renamed temporary file flushed to disk, and keeping a
// file aside.
#include "services/local_store/files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkspur::services::local_store {
namespace fs = std::filesystem;

namespace {

// A temporary is named "<file name>.tmp-<decimal number>" beside the file it replaces.
constexpr std::string_view kTemporaryMark = ".tmp-";
// Older than this, a temporary is no running write's: a killed program or a power cut left it.
constexpr auto kStaleAfter = std::chrono::minutes(1);
// More links in a row than this are taken for a loop.
constexpr int kMaxLinks = 40;

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The file a write lands in: `path`, or the file its symbolic links lead to, so that a linked
// file is written through and the link stays a link.
fs::path write_target(const fs::path& path) {
    fs::path target = path;
    std::error_code error;
    for (int links = 0; links < kMaxLinks && fs::is_symlink(target, error); ++links) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : folder_of(target) / next;
    }
    return target;
}

bool is_temporary_of(std::string_view name, std::string_view file_name) {
    if (!name.starts_with(file_name)) return false;
    name.remove_prefix(file_name.size());
    if (!name.starts_with(kTemporaryMark)) return false;
    name.remove_prefix(kTemporaryMark.size());
    return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporaries of `file` that a write which never finished left behind; nothing
// else in the folder is touched.
void remove_stale_temporaries(const fs::path& file) {
    const std::string file_name = file.filename().string();
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator item(folder_of(file), error), end; !error && item != end; item.increment(error)) {
        std::error_code ignored;
        if (!is_temporary_of(item->path().filename().string(), file_name)) continue;
        if (item->symlink_status(ignored).type() != fs::file_type::regular) continue;
        const auto written = item->last_write_time(ignored);
        if (ignored || now - written < kStaleAfter) continue;
        fs::remove(item->path(), ignored);
    }
}

// The permissions of the file being replaced, for its successor; none when there is no file.
std::optional<mode_t> kept_permissions(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mode & 07777;
}

// Writes `bytes` as a new file and flushes it to the disk, so that the rename that follows can
// never put an empty or partial file in the old one's place after a power cut.
bool write_flushed(const fs::path& path, std::string_view bytes, std::optional<mode_t> permissions) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = !permissions || ::fchmod(fd, *permissions) == 0;
    while (written && !bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) written = false;
        if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    written = written && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

// A rename reaches the disk with the folder that holds the names.
void flush_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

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
    const fs::path target = write_target(path);
    std::error_code error;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    remove_stale_temporaries(target);

    // A random name, so two running copies of the program never write the same new file.
    std::random_device random;
    const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    fs::path temporary = target;
    temporary += std::string(kTemporaryMark) + std::to_string(tag);
    if (!write_flushed(temporary, bytes, kept_permissions(target))) {
        fs::remove(temporary, error);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        fs::remove(temporary, error);
        return false;
    }
    flush_folder(folder_of(target));
    return true;
}

void move_aside(const fs::path& link_or_file, std::int64_t now) {
    const fs::path path = write_target(link_or_file);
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
