#pragma once

// The schema every library of a benchmark works on: the table as the mapping layer creates it.

#include <string>

#include "mapping/RecordDatabase.h"

namespace quillmere::bench {

// The CREATE TABLE text of T's table as the mapping layer makes it.
template <class T>
const std::string& CreateTableSql() {
    static const std::string sql = [] {
        mapping::RecordDatabase database(":memory:", false);
        database.EnsureTable<T>();
        return database.ExecuteSqlScalar<std::string>("SELECT sql FROM sqlite_master WHERE type = 'table'");
    }();
    return sql;
}

}  // namespace quillmere::bench
