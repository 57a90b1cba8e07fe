// The records of a trace: what one run follows, and the lanes of timed documents it returns.
#pragma once

#include "platform/json/json.hpp"
#include "platform/json/shared_json.hpp"
#include "services/discover/discovery.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::services::trace {

using platform::json::Json;

// What one run follows. The order-by, label and fact paths are lower-case, as key discovery
// names fields; the key entries' fields keep the capitals the documents use.
struct TraceSetupChoice {
    discover::KeyCandidate key{};
    std::string value{};               // as the follow action hands it over, not trimmed
    std::string order_by{};            // empty: no document gets a time
    std::string label{};               // empty: documents are labelled with their container name
    std::vector<std::string> facts{};  // tried in this order
    bool operator==(const TraceSetupChoice&) const = default;
};

// Stored as one byte in this numbering; the lane order ranks them differently (see lane_order).
enum class LaneState : std::uint8_t {
    Reached = 0,   // queried, at least one document
    Awaiting = 1,  // queried, no document
    OffPath = 2,   // the key has no field in that container; not queried
    Failed = 3,    // the query, or building the client, failed
};

// One fact shown on a document's block.
struct Fact {
    std::string name{};
    std::string value{};
    bool operator==(const Fact&) const = default;
};

// One document on a lane.
struct TraceEvent {
    std::optional<std::int64_t> time{};  // Unix epoch milliseconds, UTC
    std::string id{};                    // container path, "#", position in that container's result
    std::string label{};
    std::string time_text{};           // empty when there is no time
    std::vector<Fact> facts{};         // at most 3
    std::string source{};              // container path the document came from
    std::string matched{};             // text of the key field; empty when it has none
    platform::json::SharedJson doc{};  // the whole document, system properties included; shared, never changed
    bool operator==(const TraceEvent&) const = default;
};

// One row of a trace.
struct Lane {
    std::string name{};  // container path, or a value of the rows field after regrouping
    std::vector<TraceEvent> events{};
    // The key field used in that container; after regrouping, the source containers joined by ", ".
    std::optional<std::string> field{};
    std::optional<std::string> error{};
    LaneState state = LaneState::Awaiting;
    bool operator==(const Lane&) const = default;
};

// One distinct text of the key field among the found documents.
struct ValueMatch {
    std::string text{};
    std::uint64_t count = 0;
    bool operator==(const ValueMatch&) const = default;
};

struct TimeRange {
    std::int64_t t_min = 0;
    std::int64_t t_max = 0;
    bool operator==(const TimeRange&) const = default;
};

struct TraceResult {
    std::optional<TimeRange> time_range{};  // absent when no event has a time
    std::string value{};                    // the value followed, not the texts that matched
    std::string key_name{};
    std::vector<Lane> lanes{};
    std::vector<ValueMatch> matches{};
    std::uint64_t total = 0;
    bool fragment = false;
    bool operator==(const TraceResult&) const = default;
};

}  // namespace larkspur::services::trace
