// The synthetic documents of the trace benchmarks: about 2 KB each, one flow, a time, a step
// label, facts and system properties.
#pragma once

#include "platform/json/json.hpp"

#include <string>

namespace larkspur::bench {

using platform::json::Json;

// Document `index` of group `group` (a container or a lane); `second` places it in time.
inline Json trace_document(int group, int index, int second) {
    Json details = Json::object();
    for (int i = 0; i < 12; ++i) details["detail" + std::to_string(i)] = std::string(120, static_cast<char>('a' + i));
    return {
        {"id", "doc-" + std::to_string(group) + "-" + std::to_string(index)},
        {"pk", "tenant-" + std::to_string(index % 4)},
        {"CorrelationId", "flow-0001"},
        {"createdAt", "2024-05-01T12:" + std::to_string(10 + second / 60 % 50) + ":" +
                          std::to_string(10 + second % 50) + "." + std::to_string(100 + index % 900) + "Z"},
        {"status", index % 5 == 0 ? "failed" : "ok"},
        {"step", "step-" + std::to_string(index % 7)},
        {"amount", index * 1.25},
        {"details", details},
        {"_ts", 1714564800 + index},
        {"_etag", "\"0000-0000\""},
    };
}

}  // namespace larkspur::bench
