// Following one value through the containers of an account: the run over a client, and the
// whole follow (client, exact pass, fragment pass) as one blocking call.
#pragma once

#include "services/cosmos/cosmos.hpp"
#include "services/trace/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::trace {

// Documents read from one container per pass.
inline constexpr std::uint64_t kTraceLimit = 200;

struct ContainerName {
    std::string database{};
    std::string container{};
    bool operator==(const ContainerName&) const = default;
};

// A container path split at its first "/"; none when it has no "/".
[[nodiscard]] std::optional<ContainerName> split_container_path(std::string_view path);

// The key's first entry whose container path equals `path` byte for byte, or null.
[[nodiscard]] const discover::KeyEntry* key_entry_for(const discover::KeyCandidate& key, std::string_view path);

// One query per container path ("database/container") in which the key has a field, in the
// given order; an off-path lane for the others, a failed lane for a failed query. Once a query
// has timed out, the containers after it are not queried: each gets a failed lane with
// not_queried_text. Paths without "/" are passed over. Never fails as a whole.
[[nodiscard]] TraceResult run_trace(const TraceSetupChoice& setup, cosmos::Client& client,
                                    const std::vector<std::string>& containers, bool fragment);

// "fragment search: HTTP 400 ...": the error of a fragment query, on a container the exact
// query found nothing in.
[[nodiscard]] std::string fragment_failed_text(std::string_view error);

// "not queried: the account stopped answering (the query of shop/orders timed out)".
[[nodiscard]] std::string not_queried_text(std::string_view timed_out_path);

// An exact result that found nothing, with each awaiting lane whose container's fragment query
// failed (in `fragment`, matched by name) made a failed lane carrying fragment_failed_text of
// that error: the fragment search did not look there, so nothing can be said to be found in
// part. The other lanes stay as they are; the lanes are sorted again.
[[nodiscard]] TraceResult with_fragment_failures(TraceResult exact, const TraceResult& fragment);

// One failed lane per path, in the given order, each carrying `error`.
[[nodiscard]] std::vector<Lane> failed_lanes(const std::vector<std::string>& containers, const std::string& error);

// The trace task's work: builds the client for `endpoint`, runs the exact pass and, when it
// found nothing and the value is not blank, the fragment pass, whose result wins only when it
// found documents; otherwise the exact result stands, with the fragment pass's failures on its
// lanes (with_fragment_failures). When no client can be built every path becomes a failed lane.
// Each pass tries the endpoint afresh, so against one that stopped answering the follow costs at
// most two timed-out requests, whatever the number of containers.
[[nodiscard]] TraceResult follow_value(const std::string& endpoint, const std::vector<std::string>& containers,
                                       const TraceSetupChoice& setup, const cosmos::ClientSettings& settings = {});

}  // namespace larkspur::services::trace
