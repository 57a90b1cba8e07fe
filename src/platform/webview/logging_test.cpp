// Tests of the console logger's filter variable.
#include "platform/webview/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace larkspur::platform::webview {
namespace {

// Sets the process environment and the global logger registry, so later tests see both.
TEST(ConsoleLogger, TheFilterSetsTheDefaultLevelAndNamedLoggers) {
    ::setenv(std::string(kLogFilterVariable).c_str(), "warn,http=debug", 1);
    install_console_logger();
    EXPECT_EQ(spdlog::default_logger()->name(), "larkspur");
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::warn);
    EXPECT_EQ(host_logger()->name(), "webview");
    // The filter names no "webview" logger, so the host logger gets the default level.
    EXPECT_EQ(host_logger()->level(), spdlog::level::warn);
    // Loggers made later take their level from the filter too.
    auto http = spdlog::create<spdlog::sinks::null_sink_mt>("http");
    auto other = spdlog::create<spdlog::sinks::null_sink_mt>("other");
    EXPECT_EQ(http->level(), spdlog::level::debug);
    EXPECT_EQ(other->level(), spdlog::level::warn);

    ::setenv(std::string(kLogFilterVariable).c_str(), "error,webview=trace", 1);
    // A second call only reapplies the new filter to the loggers that already exist.
    install_console_logger();
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::err);
    EXPECT_EQ(host_logger()->level(), spdlog::level::trace);
    // Dropped so that later tests in this process do not find these loggers.
    spdlog::drop("http");
    spdlog::drop("other");
}

}  // namespace
}  // namespace larkspur::platform::webview
