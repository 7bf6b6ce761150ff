// The operations of RecordDatabase that build and run statements from SQL text.

#include <chrono>

#include "mapping/RecordDatabase.h"

namespace quillmere::mapping {
namespace {

// Turns SQL text and arguments into a statement and runs it as a command, a scalar read or a
// record query. Each of these goes through BuildStatement, which refuses a closed database before
// a statement is made. Commands and scalar reads add their time to elapsedMilliseconds_ while
// measureTime_ is set; the record queries are not timed here.
constexpr std::string_view DatabaseNotOpenMessage = "The database is not open.";

// Times one statement while MeasureTime is on; a statement that throws is not counted.
template <class Run>
auto Timed(bool measure, std::int64_t& total, Run run) {
    if (!measure) return run();
    const auto start = std::chrono::steady_clock::now();
    auto result = run();
    // Each duration is cut to whole milliseconds before it is added: three runs of 0.9 ms add 0,
    // not 2.
    total += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace

std::shared_ptr<SqlStatement> RecordDatabase::NewStatement() { return std::make_shared<SqlStatement>(*this); }

std::shared_ptr<SqlStatement> RecordDatabase::BuildStatement(std::string sql, const std::vector<Value>& args) {
    if (!isOpen_) throw DatabaseException::Create(SqliteResultCode::Error, std::string(DatabaseNotOpenMessage));
    auto statement = NewStatement();
    statement->SetText(std::move(sql));
    // Arguments are added in the order given, so that order has to fit the parameters in the text.
    for (const Value& arg : args) statement->AddArgument(arg);
    return statement;
}

std::int32_t RecordDatabase::ExecuteSql(std::string sql, const std::vector<Value>& args) {
    auto statement = BuildStatement(std::move(sql), args);
    // The statement is already built when the clock starts, so only the run is measured.
    return Timed(measureTime_, elapsedMilliseconds_, [&] { return statement->RunNonQuery(); });
}

Value RecordDatabase::ExecuteSqlScalarValue(std::string sql, const ValueTypeInfo& requested,
                                            const std::vector<Value>& args) {
    auto statement = BuildStatement(std::move(sql), args);
    return Timed(measureTime_, elapsedMilliseconds_, [&] { return statement->ReadScalarValue(requested); });
}

std::vector<std::any> RecordDatabase::QueryRecords(const RecordTableMap& map, std::string sql,
                                                   const std::vector<Value>& args) {
    return BuildStatement(std::move(sql), args)->ReadRecords(map);
}

LazyRecordSequence<std::any> RecordDatabase::QueryRecordsLazily(const RecordTableMap& map, std::string sql,
                                                                const std::vector<Value>& args) {
    // The open check happens in this call, not when the sequence is first read.
    return BuildStatement(std::move(sql), args)->ReadRecordsLazily<std::any>(map);
}

}  // namespace quillmere::mapping
