// Whole-file reading and one-step replacement for the store and the scan cache files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::services::local_store {

// The whole content of a file, or none when it cannot be read.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` as the whole content of `path` in one step: a new file beside it is written,
// flushed to disk and renamed over it, and the folder flushed after, so a reader, a crash or a
// power cut never meets a half-written file. The new file keeps the old one's permissions; a
// `path` that is a symbolic link is written through to the file it leads to, and stays a link.
// Temporaries of the file left by a write that never finished, a minute old or more, are
// removed first. Missing folders are created. Gives false when the file could not be replaced.
bool replace_file(const std::filesystem::path& path, std::string_view bytes);

// Renames the file to "<name>.unreadable-<unix seconds>" (with "-2", "-3", ... when that name
// is taken), so it is kept for the user while a new file takes its place; through symbolic
// links, as replace_file writes.
void move_aside(const std::filesystem::path& path, std::int64_t now);

// The UTC clock in whole seconds since the Unix epoch.
[[nodiscard]] std::int64_t unix_seconds_now();

}  // namespace larkspur::services::local_store
