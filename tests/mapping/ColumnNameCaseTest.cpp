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
    }

    std::unique_ptr<RecordDatabase> db_;
};

TEST_F(ColumnNameCaseTest, MigrationAddsOnlyTheNewColumn) {
    std::vector<std::string> names;
    for (const ExistingColumn& column : db_->ReadTableColumns("Product")) names.push_back(column.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "CODE", "qty", "Note"}));
}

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

    const std::pair<const char*, std::function<Product()>> reads[] = {
        {"QueryRecords", [&] { return only(db_->QueryRecords<Product>("select * from Product")); }},
        {"QueryRecordsLazily",
         [&] { return first(db_->QueryRecordsLazily<Product>("select * from Product")); }},
        {"QueryRecords with a map",
         [&] { return fromAny(db_->QueryRecords(map, "select * from Product").at(0)); }},
        {"QueryRecordsLazily with a map",
         [&] { return first(db_->QueryRecordsLazily(map, "select * from Product")); }},
        {"result columns in yet another case",
         [&] {
             return only(
                 db_->QueryRecords<Product>("select ID as iD, code as cOdE, QTY as Qty from Product"));
         }},
        {"typed query", [&] { return first(db_->RecordsOf<Product>()); }},
        {"lazy typed query", [&] { return first(db_->RecordsOf<Product>().AsLazy()); }},
        {"FirstRow", [&] { return db_->RecordsOf<Product>().FirstRow(); }},
        {"GetByKey", [&] { return db_->GetByKey<Product>(std::int64_t{7}); }},
        {"FindByKey with a map", [&] { return fromAny(db_->FindByKey(std::int64_t{7}, map)); }},
        {"GetFirstMatch",
         [&] { return db_->GetFirstMatch<Product>(Where<Product>(Column(&Product::Quantity) == 70)); }},
        {"QueryRecordsAsync",
         [&] { return only(Await(front.QueryRecordsAsync<Product>("select * from Product"))); }},
        {"asynchronous typed query",
         [&] { return only(Await(front.RecordsOf<Product>().ToRecordListAsync())); }},
    };
    for (const auto& [name, read] : reads) {
        const Product product = read();
        EXPECT_EQ(product.Id, 7) << name;
        EXPECT_EQ(product.Code, "P-7") << name;
        EXPECT_EQ(product.Quantity, 70) << name;
    }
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
