// The one reader and writer of the program's own JSON records. A record type declares its
// fields once, in declaration order, through `record_rules` found beside the type:
//
//   const RecordRules<Entry>& record_rules(std::type_identity<Entry>) {
//       static const RecordRules<Entry> rules{"Entry", {
//           required<&Entry::value>("value"),
//           required<&Entry::key>("key"),
//       }};
//       return rules;
//   }
//
// A record reads from an object (exact keys, any order, unknown keys skipped, a key twice is an
// error) or from an array of its fields in declaration order; an absent optional field keeps its
// empty value. Texts take only strings, integers only integers within their range, lists only
// arrays, maps only objects (a key twice in a map keeps the last value). Records are written with
// every field in declaration order.
#pragma once

#include "platform/json/parser.hpp"
#include "platform/json/writer.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace larkspur::platform::json {

enum class Presence {
    Required,  // an absent key is a read error
    Optional,  // an absent key leaves the empty value
};

struct FieldShape {
    std::string_view name;
    Presence presence = Presence::Required;
};

template <class Record>
struct Field {
    FieldShape shape;
    Status (*read)(Parser&, Record&);
    void (*write)(Writer&, const Record&);
};

template <class Record>
class RecordRules {
 public:
    RecordRules(std::string_view name, std::initializer_list<Field<Record>> fields) : m_name(name) {
        for (const Field<Record>& field : fields) {
            m_shapes.push_back(field.shape);
            m_read.push_back(field.read);
            m_write.push_back(field.write);
        }
    }

    [[nodiscard]] std::string_view name() const { return m_name; }
    [[nodiscard]] std::span<const FieldShape> shapes() const { return m_shapes; }
    [[nodiscard]] Status read_field(std::size_t index, Parser& parser, Record& record) const {
        return m_read[index](parser, record);
    }
    void write_field(std::size_t index, Writer& writer, const Record& record) const { m_write[index](writer, record); }

 private:
    std::string_view m_name;
    std::vector<FieldShape> m_shapes;
    std::vector<Status (*)(Parser&, Record&)> m_read;
    std::vector<void (*)(Writer&, const Record&)> m_write;
};

// Reads one record in either form; `read_field` reads the value of the field at an index.
[[nodiscard]] Status read_record_fields(Parser& parser, std::string_view record_name,
                                        std::span<const FieldShape> fields,
                                        const std::function<Status(std::size_t)>& read_field);

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

template <class Member>
struct MemberOf;
template <class Record, class Value>
struct MemberOf<Value Record::*> {
    using RecordType = Record;
};

}  // namespace detail

template <class T>
[[nodiscard]] Status read_value(Parser& parser, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        return parser.read_string(out);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return parser.read_unsigned(out);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return parser.read_signed(out);
    } else if constexpr (detail::IsVector<T>::value || std::is_same_v<T, std::set<std::string>>) {
        if (auto opened = parser.open_array("a sequence"); !opened) return opened;
        for (bool first = true;; first = false) {
            const auto more = parser.next_element(first);
            if (!more) return std::unexpected(more.error());
            if (!*more) return {};
            typename T::value_type element{};
            if (auto read = read_value(parser, element); !read) return read;
            if constexpr (detail::IsVector<T>::value) {
                out.push_back(std::move(element));
            } else {
                out.insert(std::move(element));
            }
        }
    } else if constexpr (detail::IsTextMap<T>::value) {
        if (auto opened = parser.open_object("a map"); !opened) return opened;
        for (bool first = true;; first = false) {
            const auto key = parser.next_key(first);
            if (!key) return std::unexpected(key.error());
            if (!*key) return {};
            typename T::mapped_type value{};
            if (auto read = read_value(parser, value); !read) return read;
            out.insert_or_assign(std::move((*key)->text), std::move(value));
        }
    } else {
        const RecordRules<T>& rules = record_rules(std::type_identity<T>{});
        return read_record_fields(parser, rules.name(), rules.shapes(),
                                  [&](std::size_t index) { return rules.read_field(index, parser, out); });
    }
}

template <class T>
void write_value(Writer& writer, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        writer.string(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t>) {
        writer.raw(std::to_string(value));
    } else if constexpr (detail::IsVector<T>::value || std::is_same_v<T, std::set<std::string>>) {
        writer.open('[');
        for (const auto& element : value) {
            writer.element();
            write_value(writer, element);
        }
        writer.close(']');
    } else if constexpr (detail::IsTextMap<T>::value) {
        writer.open('{');
        for (const auto& [key, member] : value) {
            writer.member(key);
            write_value(writer, member);
        }
        writer.close('}');
    } else {
        const RecordRules<T>& rules = record_rules(std::type_identity<T>{});
        writer.open('{');
        for (std::size_t index = 0; index < rules.shapes().size(); ++index) {
            writer.member(rules.shapes()[index].name);
            rules.write_field(index, writer, value);
        }
        writer.close('}');
    }
}

// One field of a record, for a rules list: `required<&Entry::value>("value")`.
template <auto Member>
[[nodiscard]] auto field(std::string_view name, Presence presence) {
    using Record = typename detail::MemberOf<decltype(Member)>::RecordType;
    return Field<Record>{
        .shape = {.name = name, .presence = presence},
        .read = [](Parser& parser, Record& record) { return read_value(parser, record.*Member); },
        .write = [](Writer& writer, const Record& record) { write_value(writer, record.*Member); },
    };
}

template <auto Member>
[[nodiscard]] auto required(std::string_view name) {
    return field<Member>(name, Presence::Required);
}

template <auto Member>
[[nodiscard]] auto optional(std::string_view name) {
    return field<Member>(name, Presence::Optional);
}

// A record, a list of records or any value the rules above cover, from the whole of `text`:
// whitespace may stand before and after the value, nothing else.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_record(std::string_view text) {
    Parser parser(text);
    T value{};
    if (auto read = read_value(parser, value); !read) return std::unexpected(std::move(read.error()));
    if (auto finished = parser.finish(); !finished) return std::unexpected(std::move(finished.error()));
    return value;
}

template <class T>
[[nodiscard]] std::string write_record(const T& value, Layout layout) {
    Writer writer(layout);
    write_value(writer, value);
    return writer.take();
}

}  // namespace larkspur::platform::json
