/*
 * Builds a fresh practice in SQLite, either as one dictionary file that holds every table or as
 * one .db file per table. The constructor creates the folder and every table from PracticeTables,
 * mapping each lowercased table name to its connection. Rows go in through prepared INSERT
 * statements cached by table and column list, either one by one or through a RowWriter. Begin and
 * Commit span every open connection. Close commits, finalizes the statements and closes the
 * connections, and the destructor calls Close.
 */
#include "PracticeBuilder.h"

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

#include "PracticeSchema.h"

namespace practice {
namespace {

std::string Lowered(std::string_view text)
{
    // Lowers ASCII letters only, which makes table lookups case-insensitive for ASCII names.
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

const char* const kDictionaryFile = "MWDDF.ADD";

}  // namespace

std::vector<std::string> PracticeBuilder::FileNames(Layout layout)
{
    // Lists only the files for PracticeTables; tables added later with CreateTable are not
    // included.
    if (layout == Layout::Dictionary)
        return {kDictionaryFile};
    std::vector<std::string> names;
    for (const TableDef& table : PracticeTables())
        names.push_back(table.name + ".db");
    return names;
}

PracticeBuilder::PracticeBuilder(std::string folder, Layout layout) : m_folder(std::move(folder)), m_layout(layout)
{
    std::error_code error;
    // The error code is ignored; the is_directory check decides, so an existing folder is
    // accepted.
    std::filesystem::create_directories(m_folder, error);
    if (!std::filesystem::is_directory(m_folder))
        throw std::runtime_error("Cannot create the practice folder " + m_folder);
    try {
        // In dictionary layout every table shares this one connection.
        sqlite3* dictionary = layout == Layout::Dictionary ? OpenNew(m_folder + "/" + kDictionaryFile) : nullptr;
        for (const TableDef& table : PracticeTables()) {
            sqlite3* handle = dictionary ? dictionary : OpenNew(m_folder + "/" + table.name + ".db");
            for (const std::string& statement : CreateStatements(table))
                Run(handle, statement);
            m_tables[Lowered(table.name)] = handle;
        }
    } catch (...) {
        // Releases the connections opened so far. Files already created stay on disk, so a retry
        // in the same folder fails in OpenNew.
        Close();
        throw;
    }
}

PracticeBuilder::~PracticeBuilder()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; Close() reports failures to callers who call it.
    }
}

std::string PracticeBuilder::ConnectionPath() const
{
    // Dictionary layout names the file; the per-table layout names the folder.
    return m_layout == Layout::Dictionary ? m_folder + "/" + kDictionaryFile : m_folder;
}

sqlite3* PracticeBuilder::OpenNew(const std::string& path)
{
    // Refuses an existing file, so a builder never writes into an earlier practice.
    if (std::filesystem::exists(path))
        throw std::runtime_error("The practice database file " + path + " exists already");
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Recorded even on failure, because SQLite usually returns a connection that must be closed
    // even when the open fails.
    m_handles.push_back(handle);
    if (rc != SQLITE_OK)
        throw std::runtime_error("Cannot create " + path + ": " + sqlite3_errmsg(handle));
    // A practice is written once, from scratch: no need to sync every page on the way.
    Run(handle, "PRAGMA synchronous = OFF");
    return handle;
}

void PracticeBuilder::Run(sqlite3* handle, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Falls back to sqlite3_errmsg when exec gives no message.
        const std::string text = message ? message : sqlite3_errmsg(handle);
        sqlite3_free(message);
        throw std::runtime_error(text + " (" + sql + ")");
    }
}

sqlite3* PracticeBuilder::HandleOf(std::string_view table)
{
    // An unknown table throws instead of returning null.
    const auto found = m_tables.find(Lowered(table));
    if (found == m_tables.end())
        throw std::runtime_error("The practice has no table " + std::string(table));
    return found->second;
}

namespace {

void Bind(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.GetStorage()) {
    case Value::Storage::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Value::Storage::Integer:
        sqlite3_bind_int64(statement, index, value.Integer());
        break;
    case Value::Storage::Real:
        sqlite3_bind_double(statement, index, value.Real());
        break;
    case Value::Storage::Text:
        // With SQLITE_STATIC the text is not copied, so it must outlive the step; Insert and Write
        // both step before their values go away.
        sqlite3_bind_text(statement, index, value.Text().data(), int(value.Text().size()), SQLITE_STATIC);
        break;
    }
}

void Step(sqlite3_stmt* statement, std::string_view table)
{
    const int rc = sqlite3_step(statement);
    // Reset and cleared after every step, success or not, so the cached statement can be reused.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(sqlite3_db_handle(statement))) + " (insert into " +
                                 std::string(table) + ")");
}

}  // namespace

sqlite3_stmt* PracticeBuilder::InsertStatement(std::string_view table, const std::vector<std::string>& columns)
{
    sqlite3* handle = HandleOf(table);
    std::string key(table);
    // The 0x1f separator keeps column lists apart: {"a","bc"} and {"ab","c"} give different keys.
    // The table name is not lowered here.
    for (const std::string& column : columns)
        key += '\x1f' + column;
    // A reference into the cache; on a prepare failure the entry is erased so no null statement
    // stays cached.
    sqlite3_stmt*& statement = m_inserts[key];
    if (!statement) {
        std::string names;
        std::string values;
        for (const std::string& column : columns) {
            names += (names.empty() ? "" : ", ") + Quoted(column);
            values += values.empty() ? "?" : ", ?";
        }
        // An empty column list inserts a row of defaults.
        const std::string sql = columns.empty() ? "INSERT INTO " + Quoted(std::string(table)) + " DEFAULT VALUES"
                                                : "INSERT INTO " + Quoted(std::string(table)) + " (" + names +
                                                      ") VALUES (" + values + ")";
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(handle);
            m_inserts.erase(key);
            throw std::runtime_error(message + " (" + sql + ")");
        }
    }
    return statement;
}

void PracticeBuilder::Insert(std::string_view table, const Row& row)
{
    std::vector<std::string> columns;
    columns.reserve(row.size());
    // Columns and values come from two passes over the same row, so the placeholders and the bound
    // values line up.
    for (const auto& entry : row)
        columns.push_back(entry.first);
    sqlite3_stmt* statement = InsertStatement(table, columns);
    int index = 1;
    for (const auto& entry : row)
        Bind(statement, index++, entry.second);
    Step(statement, table);
}

RowWriter PracticeBuilder::Writer(std::string_view table, const std::vector<std::string>& columns)
{
    // The statement belongs to the builder's cache, so the writer must not be used after Close.
    return RowWriter(InsertStatement(table, columns), std::string(table), columns.size());
}

void RowWriter::Write(std::initializer_list<Value> values)
{
    // The value count must match the column count, or the row is refused before anything is bound.
    if (values.size() != m_columns)
        throw std::runtime_error("A row for " + m_table + " needs " + std::to_string(m_columns) + " values");
    int index = 1;
    for (const Value& value : values)
        Bind(m_statement, index++, value);
    Step(m_statement, m_table);
}

void PracticeBuilder::CreateTable(std::string_view table, std::string_view columns)
{
    if (m_tables.count(Lowered(table)))
        throw std::runtime_error("The practice has a table " + std::string(table) + " already");
    // A new per-table file joins an open transaction, so the COMMIT that Commit runs on every
    // connection also succeeds on it.
    sqlite3* handle = m_layout == Layout::Dictionary ? m_handles.front()
                                                     : OpenNew(m_folder + "/" + std::string(table) + ".db");
    if (m_inTransaction && m_layout == Layout::FreeTables)
        Run(handle, "BEGIN");
    Run(handle, "CREATE TABLE " + Quoted(std::string(table)) + " (" + std::string(columns) + ")");
    m_tables[Lowered(table)] = handle;
}

// Runs any SQL on the connection that holds the named table.
void PracticeBuilder::Execute(std::string_view table, const std::string& sql) { Run(HandleOf(table), sql); }

void PracticeBuilder::Begin()
{
    // Calling Begin twice opens no nested transaction.
    if (m_inTransaction)
        return;
    for (sqlite3* handle : m_handles)
        Run(handle, "BEGIN");
    m_inTransaction = true;
}

void PracticeBuilder::Commit()
{
    if (!m_inTransaction)
        return;
    // The flag is cleared first, so a failed COMMIT leaves the builder outside a transaction;
    // connections after the failing one are not committed.
    m_inTransaction = false;
    for (sqlite3* handle : m_handles)
        Run(handle, "COMMIT");
}

void PracticeBuilder::Close()
{
    // A failed commit is remembered and rethrown only after every statement and connection is
    // released. A second Close finds everything empty and does nothing.
    std::string failure;
    try {
        Commit();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    for (auto& [key, statement] : m_inserts)
        sqlite3_finalize(statement);
    m_inserts.clear();
    for (sqlite3* handle : m_handles)
        sqlite3_close(handle);
    m_handles.clear();
    m_tables.clear();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

}  // namespace practice
