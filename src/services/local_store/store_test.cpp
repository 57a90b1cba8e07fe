// Tests of history.json: its exact layout, the reading rules, the list rules of the operations
// and the one-step replacement, in a temporary per-user folder.
#include "services/local_store/store.hpp"

#include "test_support/temp_home.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace larkspur::services::local_store {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// What save_store writes for an empty store: every key present, two-space indent, no final
// newline.
constexpr std::string_view kEmptyStoreText =
    "{\n"
    "  \"accounts\": {},\n"
    "  \"recent_accounts\": [],\n"
    "  \"error_rules\": {}\n"
    "}";

// Accounts for the list tests, differing only in name and endpoint.
CosmosAccount account(std::string name, std::string endpoint) {
    return {
        .name = std::move(name), .resourceGroup = "rg", .documentEndpoint = std::move(endpoint), .subscription_id = ""};
}

// File names in the folder, sorted, because directory_iterator yields them in no set order.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

using StoreFile = test_support::TempHomeTest;

TEST_F(StoreFile, EmptyStoreIsFiveLinesAndTheFolderIsMadeOnFirstWrite) {
    EXPECT_EQ(store_path(), app_folder() / "history.json");
    EXPECT_EQ(load_store(), Store{});
    // Loading alone does not create the folder; the first save does.
    EXPECT_FALSE(fs::exists(app_folder()));
    save_store(Store{});
    EXPECT_EQ(read_file(store_path()), kEmptyStoreText);
    EXPECT_EQ(load_store(), Store{});
}

TEST_F(StoreFile, PrettyLayoutWithEscapesAndNonAsciiText) {
    const Store store{
        .accounts = {{"https://b/", {{.value = "v\"1\\", .key = "id"}}}, {"https://a/", {}}},
        .recent_accounts = {{.name = "caf\xC3\xA9",
                             .resourceGroup = "r\tg\x01",
                             .documentEndpoint = "https://a/",
                             .subscription_id = ""}},
        .error_rules = {{"https://a/", {{.field = "status", .display = "", .value = "failed\n"}}}},
    };
    save_store(store);
    EXPECT_EQ(read_file(store_path()),
              "{\n"
              "  \"accounts\": {\n"
              "    \"https://a/\": [],\n"
              "    \"https://b/\": [\n"
              "      {\n"
              "        \"value\": \"v\\\"1\\\\\",\n"
              "        \"key\": \"id\"\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"recent_accounts\": [\n"
              "    {\n"
              "      \"name\": \"caf\xC3\xA9\",\n"
              "      \"resourceGroup\": \"r\\tg\\u0001\",\n"
              "      \"documentEndpoint\": \"https://a/\",\n"
              "      \"subscription_id\": \"\"\n"
              "    }\n"
              "  ],\n"
              "  \"error_rules\": {\n"
              "    \"https://a/\": [\n"
              "      {\n"
              "        \"field\": \"status\",\n"
              "        \"display\": \"\",\n"
              "        \"value\": \"failed\\n\"\n"
              "      }\n"
              "    ]\n"
              "  }\n"
              "}");
    // The pretty-printed file reads back to the same store.
    EXPECT_EQ(load_store(), store);
}

// Each text becomes the file and must load as the given store; a text that does not read loads as
// the empty store. Readable: object and array forms, a three-element account, unknown keys inside
// an account, a repeated map key where the last wins, trailing whitespace, an empty array. Not
// readable: a missing field, a null display, a byte-order mark, trailing text, a repeated record
// key, a wrong-case key, a map and a list swapped, wrong lengths or types, broken JSON.
TEST_F(StoreFile, ReadingRules) {
    const struct {
        const char* text;
        Store expected;  // the empty store for a file that does not read
    } cases[] = {
        {R"({"accounts":{"e":[["v","k"]]},"recent_accounts":[["n","g","e"]],"error_rules":{"e":[["f","d","x"]]}})",
         {.accounts = {{"e", {{"v", "k"}}}},
          .recent_accounts = {{"n", "g", "e", ""}},
          .error_rules = {{"e", {{"f", "d", "x"}}}}}},
        {R"([{"e":[{"value":"v","key":"k"}]},[["n","g","e","s"]],{"e":[{"field":"f","value":"x"}]}])",
         {.accounts = {{"e", {{"v", "k"}}}},
          .recent_accounts = {{"n", "g", "e", "s"}},
          .error_rules = {{"e", {{"f", "", "x"}}}}}},
        {R"({"recent_accounts":[{"name":"n","resourceGroup":"g","documentEndpoint":"e","extra":{"a":[null]}}]})",
         {.accounts = {}, .recent_accounts = {{"n", "g", "e", ""}}, .error_rules = {}}},
        {R"({"accounts":{"e":[{"value":"1","key":"a"}],"e":[{"value":"2","key":"b"}]}})",
         {.accounts = {{"e", {{"2", "b"}}}}, .recent_accounts = {}, .error_rules = {}}},
        {R"({"error_rules":{"e":[["f","","1"]],"e":[["f","","2"]]}})",
         {.accounts = {}, .recent_accounts = {}, .error_rules = {{"e", {{"f", "", "2"}}}}}},
        {"{}\n\r\t ", {}},
        {"[]", {}},
        {R"({"accounts":{"e":[{"value":"v"}]}})", {}},
        {R"({"error_rules":{"e":[{"field":"f","display":null,"value":"x"}]}})", {}},
        {"\xEF\xBB\xBF{}", {}},
        {"{} {}", {}},
        {R"({"accounts":{},"accounts":{}})", {}},
        {R"({"Accounts":{"e":[]}})", {}},
        {R"({"recent_accounts":{}})", {}},
        {R"({"accounts":[]})", {}},
        {R"({"recent_accounts":[["n","g"]]})", {}},
        {R"({"recent_accounts":[["n","g","e","s","x"]]})", {}},
        {R"({"accounts":{"e":[{"value":5,"key":"k"}]}})", {}},
        {"{not json", {}},
    };
    for (const auto& c : cases) {
        write_file(store_path(), c.text);
        EXPECT_EQ(load_store(), c.expected) << c.text;
        // load_store never writes, so every case's file stays exactly as written.
        EXPECT_EQ(read_file(store_path()), c.text) << "reading never changes the file";
    }
}

// read_store's error texts for the same kinds of damage, each naming the record, the expected form
// and the line and column where reading stopped.
TEST(ReadStore, ErrorTextsNameTheRecordAndThePlace) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"recent_accounts\": [\n  [\"n\", \"g\", \"e\", \"s\", \"x\"]]}",
         "invalid length 5, expected struct CosmosAccount with 4 elements at line 2 column 24"},
        {"{\"recent_accounts\": [[\"n\", \"g\"]]}",
         "invalid length 2, expected struct CosmosAccount with 4 elements at line 1 column 31"},
        {"{\"recent_accounts\": [\n  {\"name\": \"n\",\n   \"resourceGroup\": \"g\"\n  }]}",
         "missing field `documentEndpoint` at line 4 column 3"},
        {"{\"error_rules\": {\"e\": [\n  {\"field\": \"f\",\n   \"display\": null}]}}",
         "invalid type: null, expected a string at line 3 column 15"},
        {"{\"accounts\": {\"e\": [{\"value\": \"v\", \"key\": \"k\", \"value\": \"w\"}]}}",
         "duplicate field `value` at line 1 column 48"},
        {"{\"accounts\": 7}", "invalid type: integer `7`, expected a map at line 1 column 14"},
        {"{}\n{}", "trailing characters at line 2 column 1"},
        {"\"x\"", "invalid type: string \"x\", expected struct Store at line 1 column 1"},
        {"[1]", "invalid type: integer `1`, expected a map at line 1 column 2"},
        {"{\"accounts\": {\"e\": [5]}}", "invalid type: integer `5`, expected struct Entry at line 1 column 21"},
        {"{\"error_rules\": {\"e\": [[]]}}",
         "invalid length 0, expected struct ErrorRule with 3 elements at line 1 column 25"},
    };
    for (const auto& c : cases) {
        const auto read = read_store(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

TEST_F(StoreFile, RecentValuesKeepFiveUniqueNewestFirst) {
    const std::string endpoint = "https://a/";
    EXPECT_EQ(recent_values_for(endpoint), std::vector<Entry>{});
    // Six pushes under a limit of five, so "1" falls off the end.
    for (const char* value : {"1", "2", "3", "4", "5", "6"}) push_recent_value(endpoint, {value, "id"});
    const std::vector<Entry> five{{"6", "id"}, {"5", "id"}, {"4", "id"}, {"3", "id"}, {"2", "id"}};
    EXPECT_EQ(recent_values_for(endpoint), five);

    // Pushing "3" again removes the old "3" and puts the new entry, with its new key, first; the
    // length stays five.
    const std::vector<Entry> moved{{"3", "other"}, {"6", "id"}, {"5", "id"}, {"4", "id"}, {"2", "id"}};
    EXPECT_EQ(push_recent_value(endpoint, {"3", "other"}), moved);
    EXPECT_EQ(recent_values_for(endpoint), moved);
    // Lookup by endpoint is exact, so another letter case finds nothing.
    EXPECT_EQ(recent_values_for("https://A/"), std::vector<Entry>{}) << "endpoints compare byte for byte";

    EXPECT_EQ(clear_recent_values(endpoint), std::vector<Entry>{});
    // Clearing erases the endpoint itself, so the loaded store equals the empty one.
    EXPECT_EQ(load_store(), Store{}) << "an empty list is not kept under the endpoint";
}

// Each call replaces the whole list; the empty list removes the endpoint, so the file is exactly
// the empty-store text again.
TEST_F(StoreFile, ErrorRulesAreReplacedAndAnEmptyListRemovesTheAccount) {
    const std::vector<ErrorRule> rules{{"status", "Status", "failed"}, {"level", "", "error"}};
    set_error_rules("e", rules);
    EXPECT_EQ(error_rules_for("e"), rules);
    set_error_rules("e", {rules[1]});
    EXPECT_EQ(error_rules_for("e"), std::vector<ErrorRule>{rules[1]});
    set_error_rules("e", {});
    EXPECT_EQ(error_rules_for("e"), std::vector<ErrorRule>{});
    EXPECT_EQ(read_file(store_path()), kEmptyStoreText);
}

TEST_F(StoreFile, RecentAccountsMoveToFrontAndAreCutByRememberOnly) {
    remember_account(account("old", "https://a/"));
    remember_account(account("b", "https://b/"));
    // Same endpoint as the first call: the old record is removed and the new one goes in front of
    // "b".
    const auto list = remember_account(account("new", "https://a/"));
    EXPECT_EQ(list, (std::vector<CosmosAccount>{account("new", "https://a/"), account("b", "https://b/")}));

    // Seven accounts, more than the limit, written straight through save_store, which does not
    // trim.
    Store seven;
    for (int i = 1; i <= 7; ++i)
        seven.recent_accounts.push_back(account("n" + std::to_string(i), "e" + std::to_string(i)));
    save_store(seven);
    EXPECT_EQ(load_store().recent_accounts.size(), 7u);
    // forget_account keeps every account that does not match and never trims: 7 for an unknown
    // endpoint, then 6 after e3.
    EXPECT_EQ(forget_account("unknown").size(), 7u);
    EXPECT_EQ(forget_account("e3").size(), 6u);
    // Inserting e9 gives e9, e1, e2, e4, e5, e6, e7, cut to five as e9, e1, e2, e4, e5, so the
    // last is n5.
    const auto remembered = remember_account(account("x", "e9"));
    ASSERT_EQ(remembered.size(), 5u);
    EXPECT_EQ(remembered.front(), account("x", "e9"));
    EXPECT_EQ(remembered.back(), account("n5", "e5"));
    EXPECT_EQ(load_store().recent_accounts, remembered);
}

// A readable file in array form is rewritten in pretty form by any change, even one that leaves
// the store unchanged.
TEST_F(StoreFile, ChangesRewriteTheFileInPrettyForm) {
    const std::string array_form = R"([{},[["n","g","e",""]],{}])";
    const std::string pretty_one_account =
        "{\n  \"accounts\": {},\n  \"recent_accounts\": [\n    {\n      \"name\": \"n\",\n"
        "      \"resourceGroup\": \"g\",\n      \"documentEndpoint\": \"e\",\n      \"subscription_id\": \"\"\n"
        "    }\n  ],\n  \"error_rules\": {}\n}";
    write_file(store_path(), array_form);
    // clear_recent_values on an unknown endpoint still loads and writes the whole store.
    clear_recent_values("unknown");
    EXPECT_EQ(read_file(store_path()), pretty_one_account);
    write_file(store_path(), array_form);
    forget_account("unknown");
    EXPECT_EQ(read_file(store_path()), pretty_one_account);
}

TEST_F(StoreFile, ReplacesTheFileInOneStep) {
    save_store(Store{});
    const fs::path witness = app_folder() / "witness";
    // The hard link keeps the old file's contents reachable; had the store been written in place,
    // the witness would show the new contents too.
    fs::create_hard_link(store_path(), witness);
    push_recent_value("e", {"v", "k"});
    EXPECT_EQ(read_file(witness), kEmptyStoreText) << "the old file was replaced, not written over";
    EXPECT_EQ(recent_values_for("e"), (std::vector<Entry>{{"v", "k"}}));
    EXPECT_EQ(files_in(app_folder()), (std::vector<fs::path>{"history.json", "witness"})) << "no temporary file left";
}

TEST_F(StoreFile, UnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const std::string damaged = "{\"accounts\": {\"e\": [{\"value\": \"hand edited\"}]}}";
    write_file(store_path(), damaged);
    EXPECT_EQ(recent_values_for("e"), std::vector<Entry>{});
    // Loading found the damaged file unreadable but left it in place.
    EXPECT_EQ(files_in(app_folder()), std::vector<fs::path>{"history.json"}) << "reading moves nothing";

    // The first write moves the damaged file to a history.json.unreadable- name, then writes a
    // store holding only the new value, since loading had given the empty store.
    EXPECT_EQ(push_recent_value("x", {"v", "k"}), (std::vector<Entry>{{"v", "k"}}));
    const auto names = files_in(app_folder());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "history.json");
    EXPECT_TRUE(names[1].string().starts_with("history.json.unreadable-")) << names[1];
    EXPECT_EQ(read_file(app_folder() / names[1]), damaged);
    EXPECT_EQ(load_store(), (Store{.accounts = {{"x", {{"v", "k"}}}}, .recent_accounts = {}, .error_rules = {}}));

    push_recent_value("x", {"w", "k"});
    EXPECT_EQ(files_in(app_folder()).size(), 2u) << "a readable file is not moved";

    // Two more damaged files are moved aside, most likely within one second; four files in the end
    // means the second move kept the first one it made.
    write_file(store_path(), damaged);
    set_error_rules("e", {});
    write_file(store_path(), damaged);
    set_error_rules("e", {});
    EXPECT_EQ(files_in(app_folder()).size(), 4u) << "a second file moved aside in the same second keeps the first";
}

TEST_F(StoreFile, WriteFailuresAreIgnored) {
    // A file stands where the larkspur folder belongs, so every write fails and store_path cannot
    // be read either.
    write_file(app_folder(), "a file where the folder should be");
    // The operations still return the lists they computed.
    EXPECT_EQ(push_recent_value("e", {"v", "k"}), (std::vector<Entry>{{"v", "k"}}));
    EXPECT_EQ(remember_account(account("n", "e")), std::vector<CosmosAccount>{account("n", "e")});
    // Nothing was stored, so loading gives the empty store.
    EXPECT_EQ(load_store(), Store{});
}

// With neither variable set, store_path falls back to the current directory.
TEST_F(StoreFile, NoFolderNamedFallsBackToTheCurrentDirectory) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(store_path(), fs::path(".") / "larkspur" / "history.json");
}

}  // namespace
}  // namespace larkspur::services::local_store
