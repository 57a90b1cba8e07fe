// The payload account's documents, written as our gateway reads them.
#include "test_support/payload_account.hpp"

#include "platform/json/json.hpp"
#include "test_support/test_gateway.hpp"

#include <fmt/format.h>

#include <array>

namespace larkspur::test_support {

std::string payload_container(int index) {
    if (index == 0) return "inbox";
    if (index == 1) return "archive";
    return fmt::format("box{}", index);
}

std::string payload_text(int document, std::size_t bytes) {
    std::string text = fmt::format("{}{:04}:", kPayloadFragment, document);
    static constexpr std::string_view kFiller = "lorem ipsum dolor sit amet ";
    text.reserve(bytes);
    while (text.size() + kFiller.size() <= bytes) text += kFiller;
    text.append(bytes - text.size(), '.');
    return text;
}

void write_payload_account(const fs::path& data_dir, const PayloadAccountShape& shape) {
    static constexpr std::array<const char*, 3> kKinds = {"received", "parsed", "stored"};
    for (int container = 0; container < shape.containers; ++container) {
        const std::string name = payload_container(container);
        platform::json::Json documents = platform::json::Json::array();
        for (int document = 0; document < shape.documents; ++document) {
            documents.push_back({{"id", fmt::format("{}-{:04}", name, document)},
                                 {"pk", "p"},
                                 {"kind", kKinds[static_cast<std::size_t>(document) % kKinds.size()]},
                                 {"createdAt", fmt::format("2024-05-01T10:{:02}:{:02}.000Z", container, document)},
                                 {"body", payload_text(document, shape.payload_bytes)}});
        }
        write_container(data_dir, kPayloadDatabase, name, documents);
    }
}

}  // namespace larkspur::test_support
