#pragma once
// Index bytes changed with SQLite itself, for the tests that hand the reader's search an
// index a book could hold: one of a former format, one damaged, one crafted.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vellumo::index_sql {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

inline Database OpenDatabase() {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    return {raw, sqlite3_close};
}

inline void ExecSql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << "\n"
        << sql.substr(0, 500);
    sqlite3_free(error);
}

inline std::vector<std::uint8_t> Serialize(sqlite3* db) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    std::vector<std::uint8_t> out(bytes, bytes + size);
    sqlite3_free(bytes);
    return out;
}

// A writable copy of index bytes.
inline Database Deserialize(const std::vector<std::uint8_t>& bytes) {
    Database db = OpenDatabase();
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    EXPECT_EQ(sqlite3_deserialize(db.get(), "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                                  static_cast<sqlite3_int64>(bytes.size()),
                                  SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE),
              SQLITE_OK);
    return db;
}

// The index after `sql` has run on it. The index's own tokenizer is not there: sql must
// not use page_fts itself (its other tables, and the schema, it may change at will).
inline std::vector<std::uint8_t> Altered(const std::vector<std::uint8_t>& index,
                                         const std::string& sql) {
    Database db = Deserialize(index);
    ExecSql(db.get(), sql);
    return Serialize(db.get());
}

} // namespace vellumo::index_sql
