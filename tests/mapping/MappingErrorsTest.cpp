/*
 * Checks two things an error report relies on: which required columns of a record were empty when
 * a write failed, and the text form of result codes. A table map built from the record's
 * description is set against a half-filled record, and the exception carries the resulting column
 * list.
 */
#include <gtest/gtest.h>

#include "mapping/ColumnMap.h"
#include "mapping/MappingErrors.h"
#include "mapping/RecordTableMap.h"

namespace quillmere::mapping {
namespace {

struct Person {
    // Not an optional, so the key can never count as missing, even while it is still 0.
    std::int32_t Id = 0;
    std::optional<std::string> First;
    std::optional<std::string> Middle;
    std::optional<std::string> Last;
    std::optional<std::int32_t> Age;
    static const RecordDescription& Describe() {
        static const RecordDescription d = RecordDescription::For<Person>("Person")
                                               .Property(QUILLMERE_MEMBER(Person, Id), KeyColumnAttribute{})
                                               .Property(QUILLMERE_MEMBER(Person, First), RequiredColumnAttribute{})
                                               .Property(QUILLMERE_MEMBER(Person, Middle))
                                               .Property(QUILLMERE_MEMBER(Person, Last), RequiredColumnAttribute{})
                                               .Property(QUILLMERE_MEMBER(Person, Age), RequiredColumnAttribute{})
                                               .Build();
        return d;
    }
};

// Dereferences the column list without a check, so pass only exceptions created with both a map
// and a real record; the others hold a null pointer there.
std::vector<std::string> MissingNames(const RequiredValueException& e) {
    std::vector<std::string> names;
    for (const auto& column : *e.MissingColumns()) names.push_back(column.Name());
    return names;
}

TEST(RequiredValueExceptionTest, ListsExactlyTheRequiredColumnsWithoutValue) {
    const RecordTableMap map(Person::Describe(), MappingOptions::None);
    Person person;
    person.First = "Ada";
    const auto e = RequiredValueException::Create(SqliteResultCode::Constraint, "NOT NULL", map, person);
    // Middle is nullable; the key holds 0, a value.
    EXPECT_EQ(MissingNames(e), (std::vector<std::string>{"Last", "Age"}));
    EXPECT_EQ(e.ResultCode(), SqliteResultCode::Constraint);
    EXPECT_STREQ(e.what(), "NOT NULL");

    // Building from an existing database error must find the same columns as building from a code
    // and a message.
    const auto copied = RequiredValueException::Create(DatabaseException(SqliteResultCode::Constraint, "m"), map, person);
    EXPECT_EQ(MissingNames(copied), MissingNames(e));
    // Without a map and record, or with an empty record reference, the list is a null pointer and
    // not an empty list.
    EXPECT_EQ(RequiredValueException::Create(SqliteResultCode::Constraint, "m").MissingColumns(), nullptr);
    EXPECT_EQ(RequiredValueException::Create(SqliteResultCode::Constraint, "m", map, RecordRef()).MissingColumns(),
              nullptr);
}

TEST(SqliteResultCodeTest, TextFormIsTheEnumeratorName) {
    EXPECT_EQ(ToText(SqliteResultCode::Constraint), "Constraint");
    EXPECT_EQ(ToText(SqliteResultCode::Row), "Row");
    EXPECT_EQ(ToText(SqliteResultCode::CantOpen), "CantOpen");
    // A code with no enumerator falls back to its decimal number.
    EXPECT_EQ(ToText(static_cast<SqliteResultCode>(1299)), "1299");
}

}  // namespace
}  // namespace quillmere::mapping
