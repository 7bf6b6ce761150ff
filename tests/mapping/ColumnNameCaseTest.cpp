#include <gtest/gtest.h>

#include <functional>

#include "mapping/AsyncRecordDatabase.h"
#include "mapping/QueryExpressionBuilder.h"
#include "mapping/RecordDatabase.h"
#include "tests/mapping/AsyncTestSupport.h"

namespace quillmere::mapping {
namespace {

using asynctest::Await;

// The record as the program knows it now; its table was made by an earlier version, whose column
// names differ from these in case only, and has since gained Note.
struct Product {
    std::int64_t Id = 0;
    std::optional<std::string> Code;
    std::int32_t Quantity = -1;
    std::optional<std::string> Note;

    static const RecordDescription& Describe() {
        static const RecordDescription d =
            RecordDescription::For<Product>("Product")
                .Property(QUILLMERE_MEMBER(Product, Id), KeyColumnAttribute{}, AutoNumberAttribute{})
                .Property(QUILLMERE_MEMBER(Product, Code))
                .Property(QUILLMERE_MEMBER(Product, Quantity), StoreAsColumnAttribute("QTY"))
                .Property(QUILLMERE_MEMBER(Product, Note))
                .Build();
        return d;
    }
};

class ColumnNameCaseTest : public asynctest::PooledDatabaseTest {
  protected:
    void SetUp() override {
        db_ = std::make_unique<RecordDatabase>(PathOf(), false);
        db_->ExecuteSql(
            "create table Product (id integer primary key autoincrement, CODE varchar, qty integer)");
        db_->ExecuteSql("insert into Product(id, CODE, qty) values (7, 'P-7', 70)");
        db_->EnsureTable<Product>();
        db_->ExecuteSql("update Product set Note = 'kept'");
        // A table joined in whose names equal Product's but for case.
        db_->ExecuteSql("create table Part (productId integer, code varchar, note varchar)");
        db_->ExecuteSql("insert into Part values (7, 'part code', 'part note')");
    }

    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(ColumnNameCaseTest, MigrationAddsOnlyTheNewColumn) {
    std::vector<std::string> names;
    for (const ExistingColumn& column : db_->ReadTableColumns("Product")) names.push_back(column.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "CODE", "qty", "Note"}));
}

// Every path that turns rows into records matches result columns alike: a name fills the map
// column it equals exactly, wherever it stands in the result; else the column it equals ignoring
// case, when no result column names that one exactly. Several result columns that fill one map
// column fill it in result order, the same for exact names as for names in other case.
TEST_F(ColumnNameCaseTest, EveryReadMatchesColumnsIgnoringCase) {
    const RecordTableMap& map = db_->MapType<Product>();
    const AsyncRecordDatabase front(PathOf(), false);
    auto only = [](std::vector<Product> rows) {
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? Product{} : rows.front();
    };
    auto fromAny = [](const std::any& row) {
        return row.has_value() ? std::any_cast<Product>(row) : Product{};
    };
    auto first = [&](auto&& range) {
        for (auto& row : range) {
            if constexpr (std::is_same_v<std::decay_t<decltype(row)>, std::any>)
                return fromAny(row);
            else
                return Product(row);
        }
        ADD_FAILURE() << "no row";
        return Product{};
    };
    auto expect = [](const Product& product, const std::string& code, const std::string& note,
                     const std::string& read) {
        EXPECT_EQ(product.Id, 7) << read;
        EXPECT_EQ(product.Code, code) << read;
        EXPECT_EQ(product.Quantity, 70) << read;
        EXPECT_EQ(product.Note, note) << read;
    };

    const std::pair<const char*, std::function<Product(const std::string&)>> sqlReads[] = {
        {"QueryRecords", [&](const std::string& sql) { return only(db_->QueryRecords<Product>(sql)); }},
        {"QueryRecordsLazily",
         [&](const std::string& sql) { return first(db_->QueryRecordsLazily<Product>(sql)); }},
        {"QueryRecords with a map",
         [&](const std::string& sql) { return fromAny(db_->QueryRecords(map, sql).at(0)); }},
        {"QueryRecordsLazily with a map",
         [&](const std::string& sql) { return first(db_->QueryRecordsLazily(map, sql)); }},
        {"QueryRecordsAsync",
         [&](const std::string& sql) { return only(Await(front.QueryRecordsAsync<Product>(sql))); }},
    };
    struct Query {
        std::string Sql;
        std::string Code;
        std::string Note;
    };
    const std::string joined = " from Product join Part on productId = id";
    std::string wide = "select Product.*";  // more result columns than a usual row has
    for (int i = 0; i < 40; ++i) wide += ", " + std::to_string(i) + " as Extra" + std::to_string(i);
    wide += ", Part.note";
    const Query queries[] = {
        {"select * from Product", "P-7", "kept"},
        {"select ID as iD, code as cOdE, QTY as Qty, Note from Product", "P-7", "kept"},
        {"select Product.*, Part.note" + joined, "P-7", "kept"},
        {"select Part.note, Product.*" + joined, "P-7", "kept"},
        {"select *, Note from Product", "P-7", "kept"},
        {"select Product.*, Part.code" + joined, "part code", "kept"},
        {"select Product.*, Part.note as Note" + joined, "P-7", "part note"},
        {wide + joined, "P-7", "kept"},
    };
    for (const auto& [name, read] : sqlReads)
        for (const Query& query : queries)
            expect(read(query.Sql), query.Code, query.Note, name + (": " + query.Sql));

    // Typed reads select the table's own columns, whose names never repeat, not even in other case.
    const std::pair<const char*, std::function<Product()>> typedReads[] = {
        {"typed query", [&] { return first(db_->RecordsOf<Product>()); }},
        {"lazy typed query", [&] { return first(db_->RecordsOf<Product>().AsLazy()); }},
        {"FirstRow", [&] { return db_->RecordsOf<Product>().FirstRow(); }},
        {"GetByKey", [&] { return db_->GetByKey<Product>(std::int64_t{7}); }},
        {"FindByKey with a map", [&] { return fromAny(db_->FindByKey(std::int64_t{7}, map)); }},
        {"GetFirstMatch",
         [&] { return db_->GetFirstMatch<Product>(Where<Product>(Column(&Product::Quantity) == 70)); }},
        {"asynchronous typed query",
         [&] { return only(Await(front.RecordsOf<Product>().ToRecordListAsync())); }},
        {"GetByKeyAsync", [&] { return Await(front.GetByKeyAsync<Product>(std::int64_t{7})); }},
    };
    for (const auto& [name, read] : typedReads) expect(read(), "P-7", "kept", name);
}

TEST_F(ColumnNameCaseTest, AnUpdateKeepsTheStoredValues) {
    Product product = db_->GetByKey<Product>(std::int64_t{7});
    product.Note = "checked";
    EXPECT_EQ(db_->UpdateRecord(product), 1);
    EXPECT_EQ(db_->ExecuteSqlScalar<std::string>("select CODE || '/' || qty || '/' || Note from Product"),
              "P-7/70/checked");
}

}  // namespace
}  // namespace quillmere::mapping
