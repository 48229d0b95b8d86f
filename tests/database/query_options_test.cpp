/*
 * Pins down how JSON arguments become QueryOptions: which forms are accepted, what ends up in each
 * member and the exact text of each refusal. Inputs are written as JSON text, parsed by
 * nlohmann::json and handed to decode_query_options_arg, so the parser's own treatment of large
 * numbers, key order and repeated keys is part of what is checked. Tests about a single column
 * wrap it with with_column, which supplies valid surroundings so that the column alone decides the
 * result. Structs can come as objects or as arrays in member order, and variants as a string or as
 * a map with one key.
 */
#include "database/page_query/query_options.hpp"

#include <string>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using nlohmann::json;

// Held as a std::string so that the failure table can join it to literals with +.
const std::string kUnsigned(kUnsignedName);

// Wraps one column into an otherwise valid query.
std::string with_column(const std::string& column) {
    // The text is pasted in unparsed, so a caller can pass several columns separated by commas;
    // the last failure case does so.
    return R"({"table":"event_logs","limit":25,"offset":0,"columns":[)" + column + "]}";
}

TEST(QueryOptionsDecoding, ObjectAndArrayFormsAgree) {
    // The array form goes by position: table, columns, limit, offset. The last object shows that
    // member order does not matter and that an unknown member is ignored, whatever it holds.
    for (const char* text : {R"({"table":"event_logs","columns":[],"limit":25,"offset":0})",
                             R"(["event_logs",[],25,0])",
                             R"({"offset":0,"limit":25,"columns":[],"table":"event_logs","extra":{"anything":[1]}})"}) {
        auto decoded = decode_query_options_arg(json::parse(text));
        ASSERT_TRUE(decoded) << text << ": " << decoded.error();
        EXPECT_EQ(decoded->table, "event_logs");
        EXPECT_TRUE(decoded->columns.empty());
        EXPECT_EQ(decoded->limit, 25u);
        EXPECT_EQ(decoded->offset, 0u);
    }
}

TEST(QueryOptionsDecoding, FullColumnKeepsEveryMember) {
    // The first literal needs the delimiter x because count(1)" contains the two characters that
    // would end a plain raw string. The column mixes forms: castType is a map, orderBy a string,
    // the first filter an object and the second an array. The member width is unknown and ignored.
    auto decoded = decode_query_options_arg(json::parse(with_column(
        R"x({"key":"k","ordinal":3,"calcColumn":"count(1)","selectAlias":"n","castType":{"INTEGER":null},)x"
        R"("orderBy":"DESC","filters":[{"operator":"NOT LIKE","value":"%x%"},["<=",[1,{"a":null}]]],"width":120})")));
    ASSERT_TRUE(decoded) << decoded.error();
    // Asserted before the element is referenced, since indexing an empty vector is undefined.
    ASSERT_EQ(decoded->columns.size(), 1u);
    const ColumnSpec& c = decoded->columns[0];
    EXPECT_EQ(c.key, "k");
    EXPECT_EQ(c.ordinal, 3u);
    EXPECT_EQ(c.calcColumn, "count(1)");
    EXPECT_EQ(c.selectAlias, "n");
    EXPECT_EQ(c.castType, SqlType::Integer);
    EXPECT_EQ(c.orderBy, SortDirection::Desc);
    ASSERT_TRUE(c.filters);
    ASSERT_EQ(c.filters->size(), 2u);
    EXPECT_EQ((*c.filters)[0].operator_, FilterOperator::NotLike);
    EXPECT_EQ((*c.filters)[0].value, "%x%");
    EXPECT_EQ((*c.filters)[1].operator_, FilterOperator::LessOrEqual);
    // A filter value is kept as whatever JSON it was, nested arrays and nulls included; decoding
    // does not narrow it to a scalar.
    EXPECT_EQ((*c.filters)[1].value, json::parse(R"([1,{"a":null}])"));
}

TEST(QueryOptionsDecoding, OptionalMembersMayBeMissingOrNull) {
    // An object may leave out castType, orderBy and filters or set them to null. The array form
    // has no way to leave them out, so it writes three nulls; with six elements it is refused in
    // FailureTexts.
    for (const char* column : {R"({"key":"k","ordinal":0,"calcColumn":"log_name","selectAlias":"Log"})",
                               R"({"key":"k","ordinal":0,"calcColumn":"log_name","selectAlias":"Log",)"
                               R"("castType":null,"orderBy":null,"filters":null})",
                               R"(["k",0,"log_name","Log",null,null,null])"}) {
        auto decoded = decode_query_options_arg(json::parse(with_column(column)));
        ASSERT_TRUE(decoded) << column << ": " << decoded.error();
        const ColumnSpec& c = decoded->columns.at(0);
        EXPECT_FALSE(c.castType);
        EXPECT_FALSE(c.orderBy);
        // Missing filters stay unset, which is a different state from an empty list.
        EXPECT_FALSE(c.filters);
    }
}

TEST(QueryOptionsDecoding, VariantsInBothForms) {
    // order_by is raw JSON, quotes or braces included, because it is pasted into the column text
    // as it stands.
    struct Case { const char* order_by; SortDirection expected; };
    for (const Case& c : {Case{R"("ASC")", SortDirection::Asc}, Case{R"("DESC")", SortDirection::Desc},
                          Case{R"({"DESC":null})", SortDirection::Desc}}) {
        auto decoded = decode_query_options_arg(json::parse(
            with_column(std::string(R"({"key":"k","ordinal":0,"calcColumn":"c","selectAlias":"a","orderBy":)") +
                        c.order_by + "}")));
        ASSERT_TRUE(decoded) << c.order_by << ": " << decoded.error();
        EXPECT_EQ(decoded->columns[0].orderBy, c.expected);
    }
    // Each symbol goes to its operator and back, so two operators with swapped symbols in only one
    // direction would show up here.
    for (const char* name : {"=", "!=", ">", "<", ">=", "<=", "LIKE", "NOT LIKE"}) {
        auto op = filter_operator_from_symbol(name);
        ASSERT_TRUE(op) << name;
        EXPECT_EQ(filter_operator_symbol(*op), name);
    }
    for (const char* name : {"TEXT", "INTEGER", "BOOLEAN", "DATE"}) EXPECT_EQ(sql_type_name(*sql_type_from_name(name)), name);
}

// Each input breaks one rule, or breaks several to show which is reported first. For example [5]
// is both too short and of the wrong type, and the type is reported because elements are checked
// as they are read.
TEST(QueryOptionsDecoding, FailureTexts) {
    // The required members without their braces, so that a case can add one more member before
    // closing the object.
    const std::string col = R"("key":"k","ordinal":0,"calcColumn":"c","selectAlias":"a")";
    struct Case { std::string input; std::string error; };
    // The numbers follow what the parser makes of them: 1e2 arrives as the double 100.0 and is
    // refused even though it is whole, and 18446744073709551616, which is 2^64 and one more than
    // 64 unsigned bits hold, arrives as a double too. A negative integer has the right kind but a
    // wrong value, hence the different wording. For a map variant the number of keys is checked
    // first, then the name, then the content: {"up":1} is refused for its name, not for the 1.
    const Case cases[] = {
        // Kinds of the whole value.
        {"null", "invalid type: null, expected struct QueryOptions"},
        {"\"q\"", R"(invalid type: string "q", expected struct QueryOptions)"},
        {"7", "invalid type: integer `7`, expected struct QueryOptions"},
        // Array form lengths.
        {R"(["event_logs",[],25])", "invalid length 3, expected struct QueryOptions with 4 elements"},
        {"[]", "invalid length 0, expected struct QueryOptions with 4 elements"},
        {R"(["event_logs",[],25,0,1])", "invalid length 5, expected fewer elements in array"},
        {R"([5])", "invalid type: integer `5`, expected a string"},
        // Missing members, reported in declaration order after all keys were read.
        {R"({"columns":[],"offset":0})", "missing field `table`"},
        {R"({"table":"t","columns":[],"offset":0})", "missing field `limit`"},
        // Keys are visited in byte order: "columns" sorts before "table".
        {R"({"table":1,"columns":{},"limit":0,"offset":0})", "invalid type: map, expected a sequence"},
        {R"({"table":"t","columns":null,"limit":0,"offset":0})", "invalid type: null, expected a sequence"},
        // Unsigned members.
        {R"({"table":"t","columns":[],"limit":25.0,"offset":0})", "invalid type: floating point `25.0`, expected " + kUnsigned},
        {R"({"table":"t","columns":[],"limit":-1,"offset":0})", "invalid value: integer `-1`, expected " + kUnsigned},
        {R"({"table":"t","columns":[],"limit":"25","offset":0})", R"(invalid type: string "25", expected )" + kUnsigned},
        {R"({"table":"t","columns":[],"limit":1e2,"offset":0})", "invalid type: floating point `100.0`, expected " + kUnsigned},
        {R"({"table":"t","columns":[],"limit":18446744073709551616,"offset":0})",
         "invalid type: floating point `18446744073709552000.0`, expected " + kUnsigned},
        {R"({"table":"t","columns":[],"limit":true,"offset":0})", "invalid type: boolean `true`, expected " + kUnsigned},
        // Columns.
        {with_column("1"), "invalid type: integer `1`, expected struct ColumnSpec"},
        {with_column(R"(["k",0,"log_name","Log",null,null])"), "invalid length 6, expected struct ColumnSpec with 7 elements"},
        {with_column(R"(["k",0,"c","a",null,null,null,null])"), "invalid length 8, expected fewer elements in array"},
        {with_column(R"({"key":"k","ordinal":0,"calcColumn":"c"})"), "missing field `selectAlias`"},
        {with_column(R"({"key":null,"ordinal":0,"calcColumn":"c","selectAlias":"a"})"), "invalid type: null, expected a string"},
        {with_column("{" + col + R"(,"filters":{}})"), "invalid type: map, expected a sequence"},
        // Variants.
        {with_column("{" + col + R"(,"orderBy":"desc"})"), "unknown variant `desc`, expected `ASC` or `DESC`"},
        {with_column("{" + col + R"(,"orderBy":{"DESC":1}})"), "invalid type: integer `1`, expected unit"},
        {with_column("{" + col + R"(,"orderBy":{}})"), "invalid value: map, expected map with a single key"},
        {with_column("{" + col + R"(,"orderBy":{"ASC":null,"DESC":null}})"), "invalid value: map, expected map with a single key"},
        {with_column("{" + col + R"(,"orderBy":{"up":1}})"), "unknown variant `up`, expected `ASC` or `DESC`"},
        {with_column("{" + col + R"(,"orderBy":[]})"), "invalid type: sequence, expected string or map"},
        {with_column("{" + col + R"(,"castType":"Text"})"),
         "unknown variant `Text`, expected one of `TEXT`, `INTEGER`, `BOOLEAN`, `DATE`"},
        {with_column("{" + col + R"(,"castType":1.5})"), "invalid type: floating point `1.5`, expected string or map"},
        // Filters.
        {with_column("{" + col + R"(,"filters":[{"operator":"="}]})"), "missing field `value`"},
        {with_column("{" + col + R"(,"filters":[{"value":1}]})"), "missing field `operator`"},
        {with_column("{" + col + R"(,"filters":[{"operator":null,"value":1}]})"), "invalid type: null, expected string or map"},
        {with_column("{" + col + R"(,"filters":[{"operator":"like","value":1}]})"),
         "unknown variant `like`, expected one of `=`, `!=`, `>`, `<`, `>=`, `<=`, `LIKE`, `NOT LIKE`"},
        {with_column("{" + col + R"(,"filters":[["="]]})"), "invalid length 1, expected struct ColumnFilter with 2 elements"},
        {with_column("{" + col + R"(,"filters":["="]})"), R"(invalid type: string "=", expected struct ColumnFilter)"},
        // Depth first: the bad filter of the first column wins over the second column.
        {with_column("{" + col + R"(,"filters":[{"operator":"?","value":1}]},2)"),
         "unknown variant `?`, expected one of `=`, `!=`, `>`, `<`, `>=`, `<=`, `LIKE`, `NOT LIKE`"},
    };
    for (const Case& c : cases) {
        // Each input is well-formed JSON, as parse would otherwise throw before the decoder saw
        // it.
        auto decoded = decode_query_options_arg(json::parse(c.input));
        // The input goes into the message because the cases carry no names.
        ASSERT_FALSE(decoded) << c.input;
        EXPECT_EQ(decoded.error(), c.error) << c.input;
    }
}

TEST(QueryOptionsDecoding, NullFilterValueIsPresentAndRepeatedKeyKeepsLastValue) {
    auto decoded = decode_query_options_arg(json::parse(
        with_column(R"({"key":"k","ordinal":0,"calcColumn":"c","selectAlias":"a","filters":[{"operator":"=","value":null}]})")));
    ASSERT_TRUE(decoded) << decoded.error();
    // Null is a value like any other here; only leaving the member out gives the missing field
    // error.
    EXPECT_TRUE(decoded->columns[0].filters->at(0).value.is_null());

    // The parser keeps the last of two equal keys. Had it kept the first, the number 1 would have
    // failed as a table name.
    auto repeated = decode_query_options_arg(json::parse(R"({"table":1,"table":"b","columns":[],"limit":1,"offset":2})"));
    ASSERT_TRUE(repeated) << repeated.error();
    EXPECT_EQ(repeated->table, "b");
}

}  // namespace
}  // namespace kestrune
