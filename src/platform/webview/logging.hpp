// The console logger of the desktop program: spdlog to standard error, its levels read from
// the filter variable in spdlog's syntax ("info,http=warn": a default level, then levels of
// named loggers).
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace larkspur::platform::webview {

inline constexpr std::string_view kLogFilterVariable = "LARKSPUR_LOG";

// Makes the console logger the default one and applies the filter variable to it and to every
// named logger, those created later included. Calling it again only reapplies the filter.
void install_console_logger();

// The logger of the desktop host ("webview"); the default logger until the console logger is
// installed.
[[nodiscard]] std::shared_ptr<spdlog::logger> host_logger();

}  // namespace larkspur::platform::webview
