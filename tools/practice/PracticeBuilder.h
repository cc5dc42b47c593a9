#pragma once
// Writes a practice database in either layout: a data dictionary (one SQLite file MWDDF.ADD
// holding every table) or free tables (one <TABLE>.db file per table in the folder). Tests insert
// rows naming only the columns they care about; every other column stays NULL.
#include <cstdint>
#include <map>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace practice {

enum class Layout { Dictionary, FreeTables };

// A value with its SQLite storage class: NULL, INTEGER, REAL or TEXT. A bool is stored as the
// INTEGER 0 or 1.
class Value {
public:
    enum class Storage { Null, Integer, Real, Text };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int value) : m_storage(Storage::Integer), m_integer(value) {}
    Value(long value) : m_storage(Storage::Integer), m_integer(value) {}
    Value(long long value) : m_storage(Storage::Integer), m_integer(value) {}
    Value(bool value) : m_storage(Storage::Integer), m_integer(value ? 1 : 0) {}
    Value(double value) : m_storage(Storage::Real), m_real(value) {}
    Value(const char* value) : m_storage(Storage::Text), m_text(value) {}
    Value(std::string value) : m_storage(Storage::Text), m_text(std::move(value)) {}
    Value(std::string_view value) : m_storage(Storage::Text), m_text(value) {}

    Storage GetStorage() const { return m_storage; }
    int64_t Integer() const { return m_integer; }
    double Real() const { return m_real; }
    const std::string& Text() const { return m_text; }

private:
    Storage m_storage = Storage::Null;
    int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
};

// Column name and value pairs of one row.
using Row = std::vector<std::pair<std::string, Value>>;

// A prepared insert of a fixed list of columns, for writing many rows fast. Valid while its
// builder is open.
class RowWriter {
public:
    // The values in the order of the writer's columns.
    void Write(std::initializer_list<Value> values);

private:
    friend class PracticeBuilder;
    RowWriter(sqlite3_stmt* statement, std::string table, size_t columns)
        : m_statement(statement), m_table(std::move(table)), m_columns(columns)
    {
    }
    sqlite3_stmt* m_statement;
    std::string m_table;
    size_t m_columns;
};

class PracticeBuilder {
public:
    // Creates the folder when missing and in it the nine practice tables, empty, with their
    // indexes. Raises std::runtime_error when a database file it would write exists already.
    PracticeBuilder(std::string folder, Layout layout);
    ~PracticeBuilder();  // commits and closes
    PracticeBuilder(const PracticeBuilder&) = delete;
    PracticeBuilder& operator=(const PracticeBuilder&) = delete;

    // The file names of the database files for a layout: {"MWDDF.ADD"} or {"MWPRA.db", ...}.
    static std::vector<std::string> FileNames(Layout layout);

    const std::string& Folder() const { return m_folder; }
    Layout GetLayout() const { return m_layout; }
    // The path the system connects to: <folder>/MWDDF.ADD, or the folder itself.
    std::string ConnectionPath() const;

    // Inserts one row; the statement for a table and set of columns is prepared once.
    void Insert(std::string_view table, const Row& row);
    RowWriter Writer(std::string_view table, const std::vector<std::string>& columns);
    // A table of the test's own ("v" or "\"Amount\" CURRENCY, \"Code\" TEXT"): in the
    // dictionary, or as <table>.db in the free-tables folder.
    void CreateTable(std::string_view table, std::string_view columns);
    // Runs any statement on the database file that holds the table.
    void Execute(std::string_view table, const std::string& sql);

    // Groups many inserts into one transaction per file.
    void Begin();
    void Commit();
    // Commits and closes every file; nothing may be written afterwards.
    void Close();

private:
    sqlite3* HandleOf(std::string_view table);
    sqlite3_stmt* InsertStatement(std::string_view table, const std::vector<std::string>& columns);
    sqlite3* OpenNew(const std::string& path);
    void Run(sqlite3* handle, const std::string& sql);

    std::string m_folder;
    Layout m_layout;
    std::vector<sqlite3*> m_handles;
    std::map<std::string, sqlite3*> m_tables;  // lower-cased table name -> its file
    std::map<std::string, sqlite3_stmt*> m_inserts;
    bool m_inTransaction = false;
};

}  // namespace practice
