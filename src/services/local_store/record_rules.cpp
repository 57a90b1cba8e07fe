// The fields of each record in declaration order, with the ones that may be absent.
#include "services/local_store/record_rules.hpp"

namespace larkspur::services::local_store {

using platform::json::optional;
using platform::json::required;

// Each overload is picked by std::type_identity of the record type, so the json reader and writer
// find the rules from the type alone; every call returns the same object.
const RecordRules<CosmosAccount>& record_rules(std::type_identity<CosmosAccount>) {
    // Built once, on the first call, as a function-local static. The first string is the record
    // name used in error texts such as "expected struct CosmosAccount with 4 elements". The entry
    // order is the key order when writing and the element order in the array form. subscription_id
    // reads as empty when absent, and an array of only three elements is accepted.
    static const RecordRules<CosmosAccount> rules{"CosmosAccount",
                                                  {
                                                      required<&CosmosAccount::name>("name"),
                                                      required<&CosmosAccount::resourceGroup>("resourceGroup"),
                                                      required<&CosmosAccount::documentEndpoint>("documentEndpoint"),
                                                      optional<&CosmosAccount::subscription_id>("subscription_id"),
                                                  }};
    return rules;
}

const RecordRules<Entry>& record_rules(std::type_identity<Entry>) {
    // value comes before key, so the array form is [value, key] and written objects list value
    // first.
    static const RecordRules<Entry> rules{"Entry",
                                          {
                                              required<&Entry::value>("value"),
                                              required<&Entry::key>("key"),
                                          }};
    return rules;
}

const RecordRules<ErrorRule>& record_rules(std::type_identity<ErrorRule>) {
    // display may be left out of an object and then reads as empty, but a null display fails to
    // read; the array form still needs all three elements.
    static const RecordRules<ErrorRule> rules{"ErrorRule",
                                              {
                                                  required<&ErrorRule::field>("field"),
                                                  optional<&ErrorRule::display>("display"),
                                                  required<&ErrorRule::value>("value"),
                                              }};
    return rules;
}

const RecordRules<Store>& record_rules(std::type_identity<Store>) {
    // Every member is optional, so both "{}" and "[]" read as the empty store; writing still lists
    // all three keys in this order, empty ones included.
    static const RecordRules<Store> rules{"Store",
                                          {
                                              optional<&Store::accounts>("accounts"),
                                              optional<&Store::recent_accounts>("recent_accounts"),
                                              optional<&Store::error_rules>("error_rules"),
                                          }};
    return rules;
}

const RecordRules<FieldInfo>& record_rules(std::type_identity<FieldInfo>) {
    // All five are required. values is a set, so repeated texts in a file collapse and come back
    // in byte order, while distinct is taken as stored and not recounted.
    static const RecordRules<FieldInfo> rules{"FieldInfo",
                                              {
                                                  required<&FieldInfo::name>("name"),
                                                  required<&FieldInfo::types>("types"),
                                                  required<&FieldInfo::seen_in>("seen_in"),
                                                  required<&FieldInfo::distinct>("distinct"),
                                                  required<&FieldInfo::values>("values"),
                                              }};
    return rules;
}

const RecordRules<ContainerSchema>& record_rules(std::type_identity<ContainerSchema>) {
    // sampled_docs, like the counts of FieldInfo, is unsigned, so a negative number in the file
    // fails to read.
    static const RecordRules<ContainerSchema> rules{"ContainerSchema",
                                                    {
                                                        required<&ContainerSchema::database>("database"),
                                                        required<&ContainerSchema::container>("container"),
                                                        required<&ContainerSchema::sampled_docs>("sampled_docs"),
                                                        required<&ContainerSchema::fields>("fields"),
                                                    }};
    return rules;
}

const RecordRules<CachedScan>& record_rules(std::type_identity<CachedScan>) {
    // scanned_at is a signed integer, so -1 reads, but a number written with a fraction or an
    // exponent does not.
    static const RecordRules<CachedScan> rules{"CachedScan",
                                               {
                                                   required<&CachedScan::scanned_at>("scanned_at"),
                                                   required<&CachedScan::schemas>("schemas"),
                                               }};
    return rules;
}

}  // namespace larkspur::services::local_store
