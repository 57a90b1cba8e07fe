// Tests of the scan cache: keys and paths, the exact compact form, and the reading rules of
// cache files, in a temporary per-user folder.
#include "services/local_store/scan_cache.hpp"

#include "services/local_store/files.hpp"
#include "test_support/temp_home.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspur::services::local_store {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// One container c in database d: three documents with an id text, two with a number n.
const std::vector<ContainerSchema> kExampleSchemas{{
    .database = "d",
    .container = "c",
    .sampled_docs = 3,
    .fields = {{.name = "id", .types = {"string"}, .seen_in = 3, .distinct = 3, .values = {"x", "y", "z"}},
               {.name = "n", .types = {"number"}, .seen_in = 2, .distinct = 2, .values = {"1", "2"}}},
}};

// The whole expected cache file for kExampleSchemas saved at 1700000000; keys follow the rules
// order and values the set's byte order.
constexpr std::string_view kExampleFile =
    R"({"scanned_at":1700000000,"schemas":[{"database":"d","container":"c","sampled_docs":3,"fields":[)"
    R"({"name":"id","types":["string"],"seen_in":3,"distinct":3,"values":["x","y","z"]},)"
    R"({"name":"n","types":["number"],"seen_in":2,"distinct":2,"values":["1","2"]}]}]})";

// Each case gives an endpoint, its key and the file name after trimming. A multi-byte character
// counts as one character and so becomes one hyphen. An empty endpoint, or one of punctuation
// only, gives ".json".
TEST(CacheKey, EveryOtherCharacterBecomesOneHyphen) {
    const struct {
        const char* endpoint;
        const char* key;
        const char* file_name;
    } cases[] = {
        {"abcXYZ019", "abcXYZ019", "abcXYZ019.json"},
        {"https://acct.documents.azure.com:443/", "https---acct-documents-azure-com-443-",
         "https---acct-documents-azure-com-443.json"},
        {"https://caf\xC3\xA9.x/", "https---caf--x-", "https---caf--x.json"},
        {"\xF0\x9F\x98\x80"
         "a\xE2\x82\xAC",
         "-a-", "a.json"},
        {"a.b", "a-b", "a-b.json"},
        {"a-b", "a-b", "a-b.json"},
        {"", "", ".json"},
        {"://", "---", ".json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cache_key(c.endpoint), c.key) << c.endpoint;
        EXPECT_EQ(scan_cache_path(c.endpoint).filename(), c.file_name) << c.endpoint;
    }
}

TEST(WriteSchemas, ExactCompactForm) {
    // Offset 35 skips {"scanned_at":1700000000,"schemas": and the length size - 36 also drops the
    // final }, leaving only the schemas array.
    EXPECT_EQ(write_schemas(kExampleSchemas), kExampleFile.substr(35, kExampleFile.size() - 36));
    EXPECT_EQ(write_schemas({}), "[]");
    // Reading the whole file gives back the same schemas and the stored time.
    EXPECT_EQ(read_cached_scan(kExampleFile).value(),
              (CachedScan{.scanned_at = 1700000000, .schemas = kExampleSchemas}));
}

using ScanCacheFile = test_support::TempHomeTest;

TEST_F(ScanCacheFile, SavedScanReadsBackWithTheTimeOfSaving) {
    const std::string endpoint = "https://acct.documents.azure.com:443/";
    // app_folder() is the folder that scan_cache_path and store_path both use under the temporary
    // home.
    EXPECT_EQ(scan_cache_path(endpoint), app_folder() / "scans" / "https---acct-documents-azure-com-443.json");
    EXPECT_EQ(load_cached_scan(endpoint), std::nullopt);

    // before and after bracket the save, so the stored time can be checked without knowing it
    // exactly.
    const std::int64_t before = unix_seconds_now();
    save_cached_scan(endpoint, kExampleSchemas);
    const std::int64_t after = unix_seconds_now();
    const auto loaded = load_cached_scan(endpoint);
    ASSERT_TRUE(loaded);
    EXPECT_GE(loaded->scanned_at, before);
    EXPECT_LE(loaded->scanned_at, after);
    EXPECT_EQ(loaded->schemas, kExampleSchemas);

    std::string expected(kExampleFile);
    // Offset 14 is where the ten digits of 1700000000 start, right after {"scanned_at":, and they
    // are swapped for the saved time.
    expected.replace(14, 10, std::to_string(loaded->scanned_at));
    EXPECT_EQ(read_file(scan_cache_path(endpoint)), expected);
    // This endpoint has no trailing slash and a hyphen in place of a dot, yet its key trims to the
    // same file name, so it reads the same scan.
    EXPECT_EQ(load_cached_scan("https://acct-documents.azure.com:443"), loaded) << "same key, same file";
}

TEST_F(ScanCacheFile, ScanWithoutContainersLeavesTheFileAlone) {
    save_cached_scan("e", {});
    // The empty save returned before any folder was made.
    EXPECT_FALSE(fs::exists(app_folder()));
    write_file(scan_cache_path("e"), kExampleFile);
    save_cached_scan("e", {});
    EXPECT_EQ(read_file(scan_cache_path("e")), kExampleFile);
}

TEST_F(ScanCacheFile, ReadingRules) {
    const std::string field_prefix =
        R"({"scanned_at":5,"schemas":[{"database":"d","container":"c","sampled_docs":1,"fields":[)";
    const std::string field_suffix = "]}]}";
    const auto with_field = [&](const std::string& field) { return field_prefix + field + field_suffix; };
    const CachedScan one_field{
        .scanned_at = 5,
        .schemas =
            {{.database = "d",
              .container = "c",
              .sampled_docs = 1,
              .fields = {{.name = "f", .types = {"string"}, .seen_in = 1, .distinct = 7, .values = {"a", "b"}}}}},
    };
    // Readable: object and array forms mixed at any level, unknown keys, a trailing newline, a
    // repeated value collapsed by the set, a negative time. Not readable: a missing or an extra
    // element, a negative or fractional count, a scalar where a list belongs, a number among the
    // values, any time not written as an integer (even 5.0 or 1e9), a time one past the largest
    // int64, a missing schemas, trailing text, a repeated key, empty or cut-off text.
    const struct {
        std::string text;
        std::optional<CachedScan> expected;
    } cases[] = {
        {with_field(R"({"name":"f","types":["string"],"seen_in":1,"distinct":7,"values":["b","a","b"]})"), one_field},
        {with_field(R"(["f",["string"],1,7,["a","b"]])"), one_field},
        {R"([5,[["d","c",1,[["f",["string"],1,7,["a","b"]]]]]])", one_field},
        {R"({"x":[{}],"scanned_at":5,"schemas":[{"database":"d","container":"c","sampled_docs":1,"y":null,"fields":[)"
         R"({"name":"f","z":{"a":1},"types":["string"],"seen_in":1,"distinct":7,"values":["a","b"]}]}]})",
         one_field},
        {with_field(R"(["f",["string"],1,7,["a","b"]])") + "\n", one_field},
        {R"({"scanned_at":-1,"schemas":[]})", CachedScan{.scanned_at = -1, .schemas = {}}},
        {with_field(R"({"name":"f","types":["string"],"seen_in":1,"distinct":7})"), std::nullopt},
        {with_field(R"(["f",["string"],1,7])"), std::nullopt},
        {with_field(R"(["f",["string"],1,7,[],[]])"), std::nullopt},
        {with_field(R"(["f",["string"],-1,7,[]])"), std::nullopt},
        {with_field(R"(["f",["string"],1,7.5,[]])"), std::nullopt},
        {with_field(R"(["f","string",1,7,[]])"), std::nullopt},
        {with_field(R"(["f",["string"],1,7,[1]])"), std::nullopt},
        {R"({"scanned_at":1.5e9,"schemas":[]})", std::nullopt},
        {R"({"scanned_at":1e9,"schemas":[]})", std::nullopt},
        {R"({"scanned_at":5.0,"schemas":[]})", std::nullopt},
        {R"({"scanned_at":9223372036854775808,"schemas":[]})", std::nullopt},
        {R"({"scanned_at":5})", std::nullopt},
        {R"({"scanned_at":5,"schemas":[]} {})", std::nullopt},
        {R"({"scanned_at":5,"schemas":[],"scanned_at":6})", std::nullopt},
        {"", std::nullopt},
        {"{\"scanned_at\":5,\"sch", std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(scan_cache_path("e"), c.text);
        EXPECT_EQ(load_cached_scan("e"), c.expected) << c.text;
        // load_cached_scan only reads, so each damaged file stays until the next case writes over
        // it.
        EXPECT_EQ(read_file(scan_cache_path("e")), c.text) << "a damaged file is left as it is";
    }
}

// Each error names the record being read and what was expected there (an element count or a type),
// then the line and column, counted from 1, where reading stopped.
TEST(ReadCachedScan, ErrorTextsNameTheRecordAndThePlace) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"scanned_at\": 1.5e9, \"schemas\": []}",
         "invalid type: floating point `1.5e9`, expected i64 at line 1 column 16"},
        {"{\"scanned_at\": 1,\n \"schemas\": [[\"d\", \"c\", 1]]}",
         "invalid length 3, expected struct ContainerSchema with 4 elements at line 2 column 26"},
        {"[1, [], 2]", "invalid length 3, expected struct CachedScan with 2 elements at line 1 column 9"},
        {"{\"scanned_at\": 1, \"schemas\": [{\"database\": \"d\", \"container\": \"c\", \"sampled_docs\": 1,\n"
         "  \"fields\": [[\"f\", [], 1, 0]]}]}",
         "invalid length 4, expected struct FieldInfo with 5 elements at line 2 column 28"},
        {"{\"scanned_at\": 1, \"schemas\": [{\"database\": \"d\", \"container\": \"c\", \"sampled_docs\": -2, "
         "\"fields\": []}]}",
         "invalid value: integer `-2`, expected u64 at line 1 column 83"},
        {"{\"scanned_at\": 1}", "missing field `schemas` at line 1 column 17"},
    };
    for (const auto& c : cases) {
        const auto read = read_cached_scan(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace larkspur::services::local_store
