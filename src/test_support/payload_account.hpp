// An account whose documents carry payloads of a megabyte and more, as bodies and attachments
// stored in Cosmos DB do: two containers of twenty documents, each with a body text of 1.5 MiB
// that recurs, document for document, in both containers. Tests, benchmarks and the end-to-end
// tests serve it through our gateway.
#pragma once

#include "test_support/temp_folder.hpp"

#include <cstddef>
#include <string>

namespace larkspur::test_support {

struct PayloadAccountShape {
    int containers = 2;
    int documents = 20;
    std::size_t payload_bytes = 1536 * 1024;
    bool operator==(const PayloadAccountShape&) const = default;
};

inline constexpr const char* kPayloadDatabase = "bulk";
// Every body begins with it: a fragment that finds every document.
inline constexpr const char* kPayloadFragment = "payload-";

// The name of container `index` (0 is "inbox", 1 "archive", then "box<index>").
[[nodiscard]] std::string payload_container(int index);
// The body of document `document`, the same in every container: kPayloadFragment, the number,
// ":" and filler words up to `bytes`.
[[nodiscard]] std::string payload_text(int document, std::size_t bytes);

// <data_dir>/bulk/<container>.json for each container; documents hold id, kind (one of three),
// createdAt and body.
void write_payload_account(const fs::path& data_dir, const PayloadAccountShape& shape = {});

}  // namespace larkspur::test_support
