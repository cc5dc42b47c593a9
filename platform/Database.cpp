// The query component: its statement is prepared once and reused while only its parameters
// change; opening it fetches every row into one buffer, so the row count is known and
// moving between rows costs nothing.
#include "Database.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>

#include "DbValues.h"
#include "Error.h"

namespace platform {
namespace {

// ASCII letters folded to lower case, every other byte kept: names match without regard to case.
struct FoldTable {
    unsigned char fold[256];
    constexpr FoldTable() : fold()
    {
        for (int c = 0; c < 256; ++c)
            fold[c] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c);
    }
};
constexpr FoldTable kFold;

// The cast to unsigned char keeps bytes above 127 from indexing the table with a negative value
// where char is signed.
inline unsigned char Folded(char c) { return kFold.fold[static_cast<unsigned char>(c)]; }

// Names of different length never match; equal bytes skip the table lookup. Example: "Amount" and
// "AMOUNT" match, "amount " does not.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

// Xors each folded byte into the hash and then multiplies, so any two names SameName accepts hash
// alike, which the column table relies on when it compares hashes before names.
uint32_t NameHash(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ Folded(c)) * 16777619u;
    return hash;
}

// One stored value of the row buffer; text and blobs live in the buffer's byte chunks.
struct Cell {
    db::Storage storage;
    // Byte count of text or a blob; zero for the other storages.
    uint32_t size;
    // The member in use follows storage: integer for Integer and Null, real for Real, bytes for
    // Text and Blob.
    union {
        int64_t integer;
        double real;
        const char* bytes;
    };
};

// The rows of an open query in chunks of a fixed size: a result of many rows takes the memory
// it needs and never twice that, as one block grown by doubling would, and the first chunk
// stays for the next opening, so a query opened once per claim allocates nothing.
class RowBuffer {
public:
    // Keeps at most the first cell chunk and the first byte chunk with its capacity, so a reopened
    // query of few rows reuses both; old cells in the kept chunk are not erased but are
    // overwritten by Add before Value can reach them, since Value reads only below the row count.
    void Clear()
    {
        m_cellChunks.resize(std::min<size_t>(m_cellChunks.size(), 1));
        m_cells = 0;
        m_byteChunks.resize(std::min<size_t>(m_byteChunks.size(), 1));
        if (!m_byteChunks.empty())
            m_byteChunks.front().clear();
    }

    void Add(const Cell& cell)
    {
        // Cells are never removed one by one, so a full last chunk means one more is needed; cells
        // of a new chunk stay unset until written. Example: the 4097th cell (m_cells 4096) opens
        // chunk 1 and lands in its slot 0.
        if (m_cells == m_cellChunks.size() * kCellsPerChunk)
            m_cellChunks.push_back(std::make_unique_for_overwrite<Cell[]>(kCellsPerChunk));
        m_cellChunks[m_cells / kCellsPerChunk][m_cells % kCellsPerChunk] = cell;
        ++m_cells;
    }

    const Cell& At(size_t index) const { return m_cellChunks[index / kCellsPerChunk][index % kCellsPerChunk]; }

    // A copy of the bytes that stays in place until Clear: a chunk never grows past the
    // room it was given.
    const char* Keep(const char* data, size_t size)
    {
        // Empty text or an empty blob points at a literal, which needs no chunk and outlives any
        // Clear.
        if (size == 0)
            return "";
        // A new chunk is taken when the last cannot hold all the bytes, so an append never
        // reallocates and earlier pointers stay valid; a value larger than kBytesPerChunk gets a
        // chunk of exactly its size, e.g. 70000 bytes take a chunk of 70000.
        if (m_byteChunks.empty() || m_byteChunks.back().capacity() - m_byteChunks.back().size() < size) {
            m_byteChunks.emplace_back();
            m_byteChunks.back().reserve(std::max(kBytesPerChunk, size));
        }
        std::string& chunk = m_byteChunks.back();
        const size_t at = chunk.size();
        chunk.append(data, size);
        return chunk.data() + at;
    }

private:
    static constexpr size_t kCellsPerChunk = 4096;
    static constexpr size_t kBytesPerChunk = 65536;
    std::vector<std::unique_ptr<Cell[]>> m_cellChunks;
    // Cells added since the last Clear; cell i sits in chunk i / kCellsPerChunk at slot i %
    // kCellsPerChunk.
    size_t m_cells = 0;
    std::vector<std::string> m_byteChunks;
};

}  // namespace

// State behind a Query: the statement text, the named parameter values kept until Open or ExecSQL
// binds them, the prepared statement with its column names, and the fetched rows with the current
// position.
struct Query::Impl {
    // Source of the objectName that prefixes every error message.
    Query* owner = nullptr;
    Connection* connection = nullptr;
    QStringList lines;
    std::string statement;  // the lines joined by line feeds

    // A value set by name before binding; isText chooses between text and integer, and the other
    // member is ignored.
    struct Parameter {
        std::string name;
        bool isText = true;
        std::string text;
        int32_t integer = 0;
    };
    std::vector<Parameter> parameters;

    // Prepared on first need by Prepare and kept across openings; Finalize clears it whenever the
    // statement lines or the connection change.
    sqlite3_stmt* prepared = nullptr;
    // Column names in result order, filled only by Prepare; empty means the statement returns no
    // columns.
    std::vector<std::string> columns;
    // Open addressing over the column names: column index + 1 (0 for a free slot) and its hash.
    struct NameSlot {
        int column = 0;
        uint32_t hash = 0;
    };
    // Its size is a power of two, at least 8 and at least twice the column count, so a free slot
    // always ends a probe.
    std::vector<NameSlot> nameSlots;

    bool active = false;
    // Rows fetched; position runs from 0 to rows, where rows means past the last row (Eof).
    int rows = 0;
    int position = 0;
    RowBuffer buffer;

    // Empty when the widget has no objectName, otherwise the name and a colon to start each
    // message.
    std::string Prefix() const
    {
        const std::string name = owner->objectName().toStdString();
        return name.empty() ? std::string() : name + ": ";
    }

    // Only the first line names the statement in messages, which keeps them short for statements
    // of many lines.
    std::string FirstLine() const { return lines.isEmpty() ? std::string() : lines.first().toStdString(); }

    // The engine's own text, then which statement on which database.
    [[noreturn]] void EngineError(sqlite3* handle) const
    {
        throw Error(Prefix() + sqlite3_errmsg(handle) + "\nStatement: " + FirstLine() + "\nDatabase: " +
                    connection->Path());
    }

    // A step that failed: the statement is made ready to run again before the error leaves.
    [[noreturn]] void StepFailed()
    {
        // The message is copied before the reset so the text reported is the failed step's own.
        sqlite3* handle = sqlite3_db_handle(prepared);
        const std::string message = sqlite3_errmsg(handle);
        // The reset lets the statement run again on the next Open or ExecSQL, and CloseResult
        // drops any rows fetched before the failure, so the query is left closed.
        sqlite3_reset(prepared);
        CloseResult();
        throw Error(Prefix() + message + "\nStatement: " + FirstLine() + "\nDatabase: " + connection->Path());
    }

    // Columns and name slots describe the prepared statement, so they are cleared with it; Prepare
    // rebuilds all three.
    void Finalize()
    {
        if (prepared) {
            sqlite3_finalize(prepared);
            prepared = nullptr;
        }
        columns.clear();
        nameSlots.clear();
    }

    void CloseResult()
    {
        active = false;
        rows = 0;
        position = 0;
        buffer.Clear();
    }

    // Always closes the result, but lines equal to the current ones keep the prepared statement,
    // so setting the same SQL again costs no new prepare.
    void SetStatement(QStringList newLines)
    {
        CloseResult();
        if (newLines == lines)
            return;
        Finalize();
        lines = std::move(newLines);
        statement = lines.join(QLatin1Char('\n')).toStdString();
    }

    void Prepare()
    {
        if (prepared)
            return;
        if (!connection)
            throw Error(Prefix() + "The query has no database connection");
        // The connection may connect or attach table files for this statement, so the handle is
        // asked for at each prepare rather than kept.
        sqlite3* handle = connection->HandleFor(statement);
        const char* tail = nullptr;
        // The length passed counts the terminating null byte; tail is set to the first character
        // after the first statement.
        if (sqlite3_prepare_v2(handle, statement.c_str(), int(statement.size()) + 1, &prepared, &tail) != SQLITE_OK) {
            Finalize();
            EngineError(handle);
        }
        // Text of only blanks or comments prepares without error but yields no statement.
        if (!prepared)
            throw Error(Prefix() + "The query has no statement");
        // Anything after the first statement other than blanks and semicolons is refused, since
        // only the first would run; trailing semicolons are allowed.
        for (; tail && *tail; ++tail) {
            if (*tail != ' ' && *tail != '\n' && *tail != '\r' && *tail != '\t' && *tail != ';') {
                Finalize();
                throw Error(Prefix() + "The query holds more than one statement\nStatement: " + FirstLine());
            }
        }
        const int count = sqlite3_column_count(prepared);
        columns.reserve(size_t(count));
        // Example: 5 columns need 10 slots, so slotCount doubles from 8 to 16; 3 columns keep 8.
        size_t slotCount = 8;
        while (slotCount < size_t(count) * 2)
            slotCount *= 2;
        nameSlots.assign(slotCount, NameSlot());
        for (int column = 0; column < count; ++column) {
            const char* name = sqlite3_column_name(prepared, column);
            // A null name from the engine is kept as empty so columns stays aligned with the
            // result's column indexes.
            columns.emplace_back(name ? name : "");
            const uint32_t hash = NameHash(columns.back());
            // The first of several columns of one name is the one found.
            for (size_t slot = hash & (slotCount - 1);; slot = (slot + 1) & (slotCount - 1)) {
                if (nameSlots[slot].column == 0) {
                    nameSlots[slot] = {column + 1, hash};
                    break;
                }
                if (nameSlots[slot].hash == hash && SameName(columns[size_t(nameSlots[slot].column - 1)], columns.back()))
                    break;
            }
        }
    }

    // Follows the same probe sequence as Prepare, comparing hashes first and names only on equal
    // hashes; a free slot ends the search, and with no slots at all the answer is -1.
    int FindColumn(std::string_view name) const
    {
        if (nameSlots.empty())
            return -1;
        const size_t mask = nameSlots.size() - 1;
        const uint32_t hash = NameHash(name);
        for (size_t slot = hash & mask; nameSlots[slot].column != 0; slot = (slot + 1) & mask) {
            const NameSlot& entry = nameSlots[slot];
            if (entry.hash == hash && SameName(columns[size_t(entry.column - 1)], name))
                return entry.column - 1;
        }
        return -1;
    }

    void Bind()
    {
        // Bindings may be set only on a reset statement, and the reset also ends any run left
        // unfinished.
        sqlite3_reset(prepared);
        const int count = sqlite3_bind_parameter_count(prepared);
        for (int index = 1; index <= count; ++index) {
            const char* rawName = sqlite3_bind_parameter_name(prepared, index);
            // A nameless parameter such as a bare '?' ends up empty and matches no Parameter, so
            // it raises below.
            std::string_view name = rawName ? rawName : "";
            if (!name.empty())
                name.remove_prefix(1);  // the ':' (or '@', '$') that marks it
            const Parameter* parameter = nullptr;
            for (const Parameter& candidate : parameters)
                if (!name.empty() && SameName(candidate.name, name)) {
                    parameter = &candidate;
                    break;
                }
            // A parameter named in the statement but never set raises; values set for names the
            // statement lacks are ignored.
            if (!parameter)
                throw Error(Prefix() + "No value for parameter '" + std::string(name) + "'\nStatement: " + FirstLine());
            // SQLITE_TRANSIENT makes the engine copy the text, so later SetParamText calls do not
            // change what is bound; integers bind as 32-bit values.
            const int rc = parameter->isText ? sqlite3_bind_text(prepared, index, parameter->text.data(),
                                                                 int(parameter->text.size()), SQLITE_TRANSIENT)
                                             : sqlite3_bind_int(prepared, index, parameter->integer);
            if (rc != SQLITE_OK)
                EngineError(sqlite3_db_handle(prepared));
        }
    }

    // Runs the bound statement to its end, copying every cell into the buffer row after row, so
    // the cells of row r start at r times the column count.
    void Fetch()
    {
        CloseResult();
        const int count = int(columns.size());
        int rc;
        while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
            for (int column = 0; column < count; ++column) {
                Cell cell;
                cell.size = 0;
                switch (sqlite3_column_type(prepared, column)) {
                case SQLITE_INTEGER:
                    cell.storage = db::Storage::Integer;
                    cell.integer = sqlite3_column_int64(prepared, column);
                    break;
                case SQLITE_FLOAT:
                    cell.storage = db::Storage::Real;
                    cell.real = sqlite3_column_double(prepared, column);
                    break;
                case SQLITE_TEXT: {
                    // The engine's pointers are valid only until the next step, so text and blobs
                    // are copied with Keep.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, column));
                    cell.storage = db::Storage::Text;
                    // Read after sqlite3_column_text so the size counts the bytes of that text
                    // form.
                    cell.size = uint32_t(sqlite3_column_bytes(prepared, column));
                    cell.bytes = buffer.Keep(text, cell.size);
                    break;
                }
                case SQLITE_BLOB: {
                    const auto* blob = static_cast<const char*>(sqlite3_column_blob(prepared, column));
                    cell.storage = db::Storage::Blob;
                    cell.size = uint32_t(sqlite3_column_bytes(prepared, column));
                    cell.bytes = buffer.Keep(blob, cell.size);
                    break;
                }
                // SQLITE_NULL reads as Null.
                default:
                    cell.storage = db::Storage::Null;
                    cell.integer = 0;
                    break;
                }
                buffer.Add(cell);
            }
            ++rows;
        }
        // Any end other than SQLITE_DONE raises through StepFailed, discarding the rows fetched so
        // far.
        if (rc != SQLITE_DONE)
            StepFailed();
        // Ends the statement's read of the database at once, so no lock outlives the fetch.
        sqlite3_reset(prepared);
    }

    void RequireActive() const
    {
        if (!active)
            throw Error(Prefix() + "Cannot perform this operation on a closed dataset");
    }

    // The returned text view points into the buffer, so it is valid only until the query is
    // closed, fetched again or given a new statement.
    db::StoredValue Value(int column) const
    {
        RequireActive();
        db::StoredValue value;
        if (rows == 0)
            return value;  // an empty result reads as nulls
        // Past the end (Eof) reads the last row. Example: rows 3, position 3 reads row 2.
        const int row = position < rows ? position : rows - 1;
        // Example: 4 columns, row 2, column 1 reads cell 2 * 4 + 1 = 9.
        const Cell& cell = buffer.At(size_t(row) * columns.size() + size_t(column));
        value.storage = cell.storage;
        switch (cell.storage) {
        case db::Storage::Integer:
            value.integer = cell.integer;
            break;
        case db::Storage::Real:
            value.real = cell.real;
            break;
        case db::Storage::Text:
        case db::Storage::Blob:
            value.text = std::string_view(cell.bytes, cell.size);
            break;
        case db::Storage::Null:
            break;
        }
        return value;
    }

    // Names compare without case, so 'Id' and 'ID' set one parameter; a new one starts as empty
    // text until the caller sets it.
    Parameter& ParameterNamed(std::string_view name)
    {
        for (Parameter& parameter : parameters)
            if (SameName(parameter.name, name))
                return parameter;
        parameters.push_back({std::string(name), true, std::string(), 0});
        return parameters.back();
    }
};

// Sets owner so error messages can use this widget's objectName.
Query::Query(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>())
{
    d->owner = this;
    setVisible(false);
}

// Leaving the connection's list first keeps the connection from reaching this query once it is
// gone; when there was no connection SetConnection returns at once, so Finalize still frees the
// statement.
Query::~Query()
{
    SetConnection(nullptr);
    d->Finalize();
}

// A statement prepared on the old connection's handle cannot run on the new one, so the query is
// closed and finalized before switching; the same connection again changes nothing.
void Query::SetConnection(Connection* connection)
{
    if (d->connection == connection)
        return;
    if (d->connection) {
        auto& queries = d->connection->m_queries;
        queries.erase(std::remove(queries.begin(), queries.end(), this), queries.end());
    }
    Release(true);
    d->connection = connection;
    if (connection)
        connection->m_queries.push_back(this);
}

void Query::Release(bool detach)
{
    // The rows go before the statement, and both before the connection is forgotten.
    d->CloseResult();
    d->Finalize();
    if (detach)
        d->connection = nullptr;
}

QStringList Query::SQL() const { return d->lines; }

const std::string& Query::Statement() const { return d->statement; }

void Query::SetSQL(const QStringList& lines) { d->SetStatement(lines); }

// Builds the new list from a copy so SetStatement sees it differ from the current lines and
// prepares afresh.
void Query::AppendSQL(const QString& line)
{
    QStringList lines = d->lines;
    lines.append(line);
    d->SetStatement(std::move(lines));
}

// Takes effect at the next Open or ExecSQL; a query already open keeps the rows it fetched.
void Query::SetParamText(std::string_view name, const std::string& value)
{
    Impl::Parameter& parameter = d->ParameterNamed(name);
    parameter.isText = true;
    parameter.text = value;
}

void Query::SetParamInteger(std::string_view name, int32_t value)
{
    Impl::Parameter& parameter = d->ParameterNamed(name);
    parameter.isText = false;
    parameter.integer = value;
}

// An open query returns at once without fetching again, so Close first to run it with new
// parameters; on any error active stays false and the query stays closed.
void Query::Open()
{
    if (d->active)
        return;
    d->Prepare();
    // A statement without result columns, such as an update, must run through ExecSQL.
    if (d->columns.empty())
        throw Error(d->Prefix() + "The statement returns no rows\nStatement: " + d->FirstLine());
    d->Bind();
    d->Fetch();
    d->active = true;
}

void Query::Close() { d->CloseResult(); }

bool Query::Active() const { return d->active; }

// Any rows produced are stepped over and dropped; a failure raises through StepFailed, which also
// closes the query's result, and the final reset leaves the statement holding nothing open.
void Query::ExecSQL()
{
    d->Prepare();
    d->Bind();
    int rc;
    while ((rc = sqlite3_step(d->prepared)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        d->StepFailed();
    sqlite3_reset(d->prepared);
}

int Query::RecordCount() const
{
    d->RequireActive();
    return d->rows;
}

void Query::First()
{
    d->RequireActive();
    d->position = 0;
}

// Stops at rows, so calls past the end leave Eof true.
void Query::Next()
{
    d->RequireActive();
    if (d->position < d->rows)
        ++d->position;
}

// Reads true rather than raising on a closed query, so a loop over a closed query runs no times.
bool Query::Eof() const { return !d->active || d->position >= d->rows; }

// Looks the column up once; the Field keeps the index and reads the current row at each call, so
// one Field serves every row of a loop.
Field Query::FieldByName(std::string_view name) const
{
    d->RequireActive();
    const int column = d->FindColumn(name);
    if (column < 0)
        throw Error(d->Prefix() + "Field '" + std::string(name) + "' not found");
    return Field(*this, column);
}

// Raises through Value if the query has been closed since the Field was made.
bool Field::IsNull() const { return m_query->d->Value(m_column).storage == db::Storage::Null; }

std::string Field::AsString() const { return db::ReadText(m_query->d->Value(m_column)); }

// The column name goes to the reader only to name the column in its error.
int32_t Field::AsInteger() const
{
    return db::ReadInteger(m_query->d->Value(m_column), m_query->d->columns[size_t(m_column)]);
}

bool Field::AsBoolean() const
{
    return db::ReadBoolean(m_query->d->Value(m_column), m_query->d->columns[size_t(m_column)]);
}

int64_t Field::AsCurrency() const
{
    return db::ReadCurrency(m_query->d->Value(m_column), m_query->d->columns[size_t(m_column)]);
}

double Field::AsFloat() const
{
    return db::ReadFloat(m_query->d->Value(m_column), m_query->d->columns[size_t(m_column)]);
}

DateTime Field::AsDateTime() const
{
    return db::ReadDateTime(m_query->d->Value(m_column), m_query->d->columns[size_t(m_column)]);
}

}  // namespace platform
