// Installing spdlog's console logger with the levels of the filter variable.
#include "platform/webview/logging.hpp"

#include <cstdlib>
#include <string>

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace larkspur::platform::webview {
namespace {

constexpr const char* kProgramLogger = "larkspur";
constexpr const char* kHostLogger = "webview";

}  // namespace

void install_console_logger() {
    // Created once; the host logger shares the program logger's sinks, so both write to the same
    // standard error.
    if (spdlog::get(kProgramLogger) == nullptr) {
        auto program = spdlog::stderr_color_mt(kProgramLogger);
        spdlog::initialize_logger(
            std::make_shared<spdlog::logger>(kHostLogger, program->sinks().begin(), program->sinks().end()));
        spdlog::set_default_logger(program);
    }
    const std::string variable(kLogFilterVariable);
    // With the variable unset the current levels stay as they are.
    if (const char* filter = std::getenv(variable.c_str())) spdlog::cfg::helpers::load_levels(filter);
}

std::shared_ptr<spdlog::logger> host_logger() {
    // Falls back to the default logger while "webview" is not registered.
    if (auto logger = spdlog::get(kHostLogger)) return logger;
    return spdlog::default_logger();
}

}  // namespace larkspur::platform::webview
