// Each query form the gateway runs, sent over HTTPS, against a small container: equality with
// parameters and null, OR, the fragment search (one test or several), DISTINCT VALUE, accessors
// with escapes, and the queries it refuses.
#include <gtest/gtest.h>

#include "test_support/gateway_client.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

using test_support::Client;
using test_support::ids;

constexpr const char* kDocuments = R"([
  {"id": "n42", "key": 42},
  {"id": "f42", "key": 42.0},
  {"id": "s42", "key": "42"},
  {"id": "sAbc", "key": "xxABCyy", "tag": "Alpha"},
  {"id": "t2", "tag": "alpha"},
  {"id": "t3", "tag": "ALPHA-2"},
  {"id": "t4", "tag": "Alpha"},
  {"id": "t5", "tag": 7},
  {"id": "nested", "payload": {"trace id": "T-1", "we\"ird\\key": "W-1", "id": "P-1"}},
  {"id": "dotted", "a.b": "D-1", "a": {"b": "D-2"}},
  {"id": "isnull", "key": null},
  {"id": "bool", "key": true},
  {"id": "obj", "key": {"x": 1}},
  [1, 2, 3],
  "just text"
])";

struct SqlCase {
    const char* name;
    const char* query;
    const char* parameters;  // JSON array
    const char* expected;    // JSON: ids of the documents (or the values) returned, or null for a 400
};

const SqlCase kCases[] = {
    {"all documents, objects or not", "SELECT * FROM c", "[]",
     R"(["n42", "f42", "s42", "sAbc", "t2", "t3", "t4", "t5", "nested", "dotted", "isnull", "bool", "obj",
         [1, 2, 3], "just text"])"},
    {"string equality", R"(SELECT * FROM c WHERE c["key"] = @v)", R"([{"name": "@v", "value": "42"}])", R"(["s42"])"},
    {"a number equals integers and floats alike", R"(SELECT * FROM c WHERE c["key"] = @n)",
     R"([{"name": "@n", "value": 42}])", R"(["n42", "f42"])"},
    {"text or number", R"(SELECT * FROM c WHERE c["key"] = @v OR c["key"] = @n)",
     R"([{"name": "@v", "value": "42"}, {"name": "@n", "value": 42.0}])", R"(["n42", "f42", "s42"])"},
    {"dotted accessor", "SELECT * FROM c WHERE c.key = @v", R"([{"name": "@v", "value": "42"}])", R"(["s42"])"},
    {"keywords in lower case", R"(select * from c where c["key"] = @v or c["key"] = @v)",
     R"([{"name": "@v", "value": "42"}])", R"(["s42"])"},
    {"nested member with a space", R"(SELECT * FROM c WHERE c["payload"]["trace id"] = @v)",
     R"([{"name": "@v", "value": "T-1"}])", R"(["nested"])"},
    {"escaped quote and backslash", R"(SELECT * FROM c WHERE c["payload"]["we\"ird\\key"] = @v)",
     R"([{"name": "@v", "value": "W-1"}])", R"(["nested"])"},
    {"a member named a.b", R"(SELECT * FROM c WHERE c["a.b"] = @v)", R"([{"name": "@v", "value": "D-1"}])",
     R"(["dotted"])"},
    {"member b of member a", R"(SELECT * FROM c WHERE c["a"]["b"] = @v)", R"([{"name": "@v", "value": "D-2"}])",
     R"(["dotted"])"},
    {"both forms of a.b, text or number",
     R"(SELECT * FROM c WHERE c["a"]["b"] = @v OR c["a"]["b"] = @n OR c["a.b"] = @v OR c["a.b"] = @n)",
     R"([{"name": "@v", "value": "D-1"}, {"name": "@n", "value": 7}])", R"(["dotted"])"},
    {"a fragment of either form of a.b, in parentheses",
     R"(SELECT * FROM c WHERE (IS_STRING(c["a"]["b"]) AND CONTAINS(c["a"]["b"], @v, true)) OR (IS_STRING(c["a.b"]) AND CONTAINS(c["a.b"], @v, true)))",
     R"([{"name": "@v", "value": "d-1"}])", R"(["dotted"])"},
    {"fragment tests without parentheses",
     R"(SELECT * FROM c WHERE IS_STRING(c["tag"]) AND CONTAINS(c["tag"], @v, true) OR IS_STRING(c["key"]) AND CONTAINS(c["key"], @v, true))",
     R"([{"name": "@v", "value": "abc"}])", R"(["sAbc"])"},
    {"the literal null", R"(SELECT * FROM c WHERE c["key"] = null)", "[]", R"(["isnull"])"},
    {"a boolean parameter", R"(SELECT * FROM c WHERE c["key"] = @v)", R"([{"name": "@v", "value": true}])",
     R"(["bool"])"},
    {"an object parameter", R"(SELECT * FROM c WHERE c["key"] = @v)", R"([{"name": "@v", "value": {"x": 1.0}}])",
     R"(["obj"])"},
    {"nothing matches", R"(SELECT * FROM c WHERE c["key"] = @v)", R"([{"name": "@v", "value": "none"}])", "[]"},
    {"a parameter that looks like SQL stays a value", R"(SELECT * FROM c WHERE c["key"] = @v)",
     R"([{"name": "@v", "value": "42\" OR 1=1 --"}])", "[]"},
    {"fragment ignoring case", R"(SELECT * FROM c WHERE IS_STRING(c["key"]) AND CONTAINS(c["key"], @v, true))",
     R"([{"name": "@v", "value": "abc"}])", R"(["sAbc"])"},
    {"fragment finds only strings", R"(SELECT * FROM c WHERE IS_STRING(c["key"]) AND CONTAINS(c["key"], @v, true))",
     R"([{"name": "@v", "value": "4"}])", R"(["s42"])"},
    {"fragment with a number parameter",
     R"(SELECT * FROM c WHERE IS_STRING(c["key"]) AND CONTAINS(c["key"], @v, true))", R"([{"name": "@v", "value": 4}])",
     "[]"},
    {"distinct values ignoring case",
     R"(SELECT DISTINCT VALUE c["tag"] FROM c WHERE IS_STRING(c["tag"]) AND CONTAINS(c["tag"], @v, true))",
     R"([{"name": "@v", "value": "ALP"}])", R"(["Alpha", "alpha", "ALPHA-2"])"},
    {"distinct values of a nested member",
     R"(SELECT DISTINCT VALUE c["payload"]["id"] FROM c WHERE IS_STRING(c["payload"]["id"]) AND CONTAINS(c["payload"]["id"], @v, true))",
     R"([{"name": "@v", "value": "p-"}])", R"(["P-1"])"},
    {"projection", "SELECT c.id FROM c", "[]", nullptr},
    {"another operator", R"(SELECT * FROM c WHERE c["key"] > @v)", R"([{"name": "@v", "value": 1}])", nullptr},
    {"a comparison or a fragment test", R"(SELECT * FROM c WHERE c["key"] = @v OR IS_STRING(c["key"]))",
     R"([{"name": "@v", "value": 1}])", nullptr},
    {"a fragment test left open", R"(SELECT * FROM c WHERE (IS_STRING(c["key"]) AND CONTAINS(c["key"], @v, true))",
     R"([{"name": "@v", "value": "a"}])", nullptr},
    {"CONTAINS without the case flag", R"(SELECT * FROM c WHERE IS_STRING(c["key"]) AND CONTAINS(c["key"], @v))",
     R"([{"name": "@v", "value": "a"}])", nullptr},
    {"a literal instead of a parameter", R"(SELECT * FROM c WHERE c["key"] = "42")", "[]", nullptr},
    {"an alias that is not the one in FROM", R"(SELECT * FROM c WHERE d["key"] = @v)",
     R"([{"name": "@v", "value": 1}])", nullptr},
    {"a parameter that is not given", R"(SELECT * FROM c WHERE c["key"] = @v)", "[]", nullptr},
    {"trailing words", "SELECT * FROM c ORDER BY c.id", "[]", nullptr},
    {"an unsupported escape", R"(SELECT * FROM c WHERE c["a\q"] = @v)", R"([{"name": "@v", "value": 1}])", nullptr},
    {"an unterminated name", R"(SELECT * FROM c WHERE c["a] = @v)", R"([{"name": "@v", "value": 1}])", nullptr},
    {"DISTINCT without the fragment filter", R"(SELECT DISTINCT VALUE c["tag"] FROM c)", "[]", nullptr},
    {"a statement separator", "SELECT * FROM c;", "[]", nullptr},
    {"an empty query", "", "[]", nullptr},
};

class SqlTest : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        s_dir = new test_support::TempFolder("gateway");
        test_support::write_file(s_dir->path() / "db" / "things.json",
                                 std::string(R"({"partition_key": "/id", "documents": )") + kDocuments + "}");
        auto started = start_gateway(test_support::options_for(s_dir->path()));
        ASSERT_TRUE(started) << started.error();
        s_gateway = started->release();
    }
    static void TearDownTestSuite() {
        delete s_gateway;
        delete s_dir;
    }

    static inline test_support::TempFolder* s_dir = nullptr;
    static inline Gateway* s_gateway = nullptr;
};

TEST_F(SqlTest, RunsExactlyTheQueryFormsLarkspurSends) {
    Client client(s_gateway->port(), /*keep_alive=*/true);
    for (const auto& c : kCases) {
        auto reply = client.query("/dbs/db/colls/things/docs", c.query, nlohmann::json::parse(c.parameters));
        if (c.expected == nullptr) {
            EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.text;
            EXPECT_EQ(reply.body["code"], "BadRequest") << c.name;
            continue;
        }
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.text;
        EXPECT_EQ(ids(reply.body["Documents"]), nlohmann::json::parse(c.expected)) << c.name;
        EXPECT_EQ(reply.body["_count"], reply.body["Documents"].size()) << c.name;
    }
}

TEST_F(SqlTest, NamesTheSyntaxErrorInTheMessage) {
    Client client(s_gateway->port());
    auto reply = client.query("/dbs/db/colls/things/docs", "SELECT c.id FROM c");
    ASSERT_EQ(reply.status, 400);
    EXPECT_TRUE(reply.body["message"].get<std::string>().starts_with("Syntax error")) << reply.text;
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway
