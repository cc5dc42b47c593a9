// The practice database connection: a data dictionary file opened as one SQLite database, or a
// folder of free tables, each *.db file attached to an in-memory database under its own name.
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tuple>

#include "Database.h"
#include "Error.h"
#include "Paths.h"

namespace platform {
namespace {

std::atomic<unsigned> g_connectionCount{0};

// Pages kept per database file, in KiB, as long as the engine's memory as a whole stays within
// kEngineMemory: the files that are read most keep the most pages.
const char* const kCacheSize = "-65536";
constexpr sqlite3_int64 kEngineMemory = 10 * 1024 * 1024;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = Lower(c);
    return result;
}

// An SQLite URI that opens an existing file for reading and writing and never creates one.
std::string ExistingFileUri(const std::string& nativePath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : nativePath) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?mode=rw";
}

std::string QuotedIdentifier(std::string_view name)
{
    std::string result = "\"";
    for (char c : name) {
        result += c;
        if (c == '"')
            result += '"';
    }
    return result + "\"";
}

// Calls back with each identifier and each double-quoted, bracketed or back-quoted name of a
// statement (string literals skipped), so the table files a statement names can be found.
template <typename Visit>
void ForEachName(std::string_view sql, Visit visit)
{
    auto isWordChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c >= 0x80;
    };
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::string name;
            size_t j = i + 1;
            for (; j < sql.size(); ++j) {
                if (sql[j] == close) {
                    if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                        name += close;
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            if (c != '\'')
                visit(std::string_view(name));
            i = j + 1;
        } else if (isWordChar(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < sql.size() && isWordChar(static_cast<unsigned char>(sql[j])))
                ++j;
            visit(sql.substr(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
}

}  // namespace

struct Connection::Impl {
    QSqlDatabase db;
    sqlite3* handle = nullptr;
    struct TableFile {
        std::string schema;  // the file's base name
        std::string lowered;
        std::string nativePath;
        bool attached = false;
        // Why it could not be attached before the read began; raised again when a statement
        // of the read names it.
        std::string failure;
    };
    bool freeTables = false;
    bool reading = false;
    std::vector<TableFile> tables;

    void Close(const QString& name)
    {
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
        handle = nullptr;
        tables.clear();
        reading = false;
    }

    // With free tables: attaches the table files a statement names. Before a read begins a
    // failure is kept for the statement that needs the file, so it surfaces where it would
    // without the read.
    void AttachNamedIn(std::string_view statement, bool keepFailures)
    {
        ForEachName(statement, [&](std::string_view name) {
            for (TableFile& table : tables) {
                if (table.attached || table.lowered.size() != name.size() || table.lowered != Lowered(name))
                    continue;
                if (!table.failure.empty()) {
                    if (keepFailures)
                        continue;
                    throw Error(table.failure);
                }
                try {
                    Attach(table);
                } catch (const Error& error) {
                    if (!keepFailures)
                        throw;
                    table.failure = error.what();
                }
            }
        });
    }

    // Runs a statement that must succeed, with text parameters; returns SQLite's message or "".
    std::string Run(const std::string& sql, std::initializer_list<std::string> parameters = {})
    {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &statement, nullptr);
        if (rc == SQLITE_OK) {
            int index = 1;
            for (const std::string& parameter : parameters)
                sqlite3_bind_text(statement, index++, parameter.data(), int(parameter.size()), SQLITE_TRANSIENT);
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
        }
        const std::string message = rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        return message;
    }

    void Attach(TableFile& table)
    {
        const std::string schema = QuotedIdentifier(table.schema);
        std::string message = Run("ATTACH DATABASE ?1 AS " + schema, {ExistingFileUri(table.nativePath)});
        if (message.empty()) {
            // Attaching reads nothing: a file that is not a database shows itself at the first read.
            message = Run("SELECT count(*) FROM " + schema + ".sqlite_master");
            if (!message.empty())
                Run("DETACH DATABASE " + schema);
        }
        if (!message.empty())
            throw Error("Cannot open the practice table file " + table.nativePath + ": " + message);
        Run("PRAGMA " + schema + ".cache_size = " + kCacheSize);
        table.attached = true;
    }
};

Connection::Connection()
    : m_name(QStringLiteral("cnnDatapath%1").arg(g_connectionCount.fetch_add(1))), d(std::make_unique<Impl>())
{
}

Connection::~Connection()
{
    Drop();
    for (Query* query : m_queries)
        query->Release(true);
}

void Connection::SetPath(const std::string& windowsPath)
{
    if (m_connected)
        throw Error("Cannot change the path of the practice database while it is connected");
    m_path = windowsPath;
}

void Connection::Drop()
{
    for (Query* query : m_queries)
        query->Release(false);
    d->Close(m_name);
    m_connected = false;
}

bool Connection::IsConnected() const { return m_connected; }

QSqlDatabase& Connection::Database()
{
    if (!m_connected)
        Connect();
    return d->db;
}

void Connection::Connect()
{
    if (m_path.empty())
        throw Error("The path of the practice database is not set");
    const std::string native = NativePath(m_path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0)
        throw Error("The practice database " + m_path + " does not exist");
    const bool dictionary = S_ISREG(info.st_mode);
    if (!dictionary && !S_ISDIR(info.st_mode))
        throw Error("The practice database " + m_path + " is neither a file nor a folder");

    std::vector<Impl::TableFile> tables;
    if (!dictionary) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(native, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 3 && Lowered(name.substr(name.size() - 3)) == ".db" && entry.is_regular_file(error))
                tables.push_back({name.substr(0, name.size() - 3), Lowered(name.substr(0, name.size() - 3)),
                                  entry.path().string(), false, {}});
        }
        if (error)
            throw Error("Cannot read the practice folder " + m_path + ": " + error.message());
        // Names differing only in case would be one table to the statements: which file is meant
        // cannot be told, so none is picked.
        std::sort(tables.begin(), tables.end(),
                  [](const Impl::TableFile& a, const Impl::TableFile& b) {
                      return std::tie(a.lowered, a.schema) < std::tie(b.lowered, b.schema);
                  });
        const auto twin = std::adjacent_find(tables.begin(), tables.end(),
                                             [](const Impl::TableFile& a, const Impl::TableFile& b) {
                                                 return a.lowered == b.lowered;
                                             });
        if (twin != tables.end())
            throw Error("The practice folder " + m_path + " holds table files whose names differ only in case: " +
                        twin->schema + ".db, " + std::next(twin)->schema + ".db");
        if (tables.empty())
            throw Error("The practice folder " + m_path + " holds no table files (*.db)");
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error("The SQLite driver of Qt SQL is not available");
    }
    // Both layouts name their files by URI (free tables when attaching them), whatever the
    // engine's own default for file names.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (dictionary) {
        db.setDatabaseName(QString::fromStdString(ExistingFileUri(native)));
        // The login belongs to a data dictionary; SQLite itself has no use for it.
        db.setUserName(qEnvironmentVariable("CORVANE_DB_USER", QStringLiteral("user")));
        db.setPassword(qEnvironmentVariable("CORVANE_DB_SECRET"));
    } else {
        db.setDatabaseName(QStringLiteral(":memory:"));
    }
    d->db = db;
    db = QSqlDatabase();
    if (!d->db.open()) {
        const std::string message = d->db.lastError().databaseText().toStdString();
        d->Close(m_name);
        throw Error("Cannot open the practice database " + m_path + ": " + message);
    }
    const QVariant handle = d->db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !(d->handle = *static_cast<sqlite3* const*>(handle.constData()))) {
        d->Close(m_name);
        throw Error("The SQLite driver of Qt SQL gives no database handle");
    }
    // The page caches of every file together: a walk of the claims by provider meets every
    // page of the charges many times, so only a cache as large as the practice would spare
    // reads; a fixed one keeps the program's memory the same whatever the practice's size.
    sqlite3_soft_heap_limit64(kEngineMemory);
    // A misspelt column in double quotes must fail, not turn into a text literal.
    sqlite3_db_config(d->handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(d->handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);

    d->freeTables = !dictionary;
    d->tables = std::move(tables);
    if (dictionary) {
        d->Run(std::string("PRAGMA cache_size = ") + kCacheSize);
        const std::string message = d->Run("SELECT count(*) FROM sqlite_master");
        if (!message.empty()) {
            d->Close(m_name);
            throw Error("Cannot open the practice database " + m_path + ": " + message);
        }
    }
    m_connected = true;
}

sqlite3* Connection::HandleFor(std::string_view statement)
{
    if (!m_connected)
        Connect();
    if (d->freeTables)
        d->AttachNamedIn(statement, false);
    return d->handle;
}

void Connection::BeginRead(std::initializer_list<const Query*> queries)
{
    if (!m_connected)
        Connect();
    if (d->reading)
        throw Error("A read of the practice database " + m_path + " is running already");
    if (d->freeTables)
        for (const Query* query : queries)
            d->AttachNamedIn(query->Statement(), true);
    std::string message = d->Run("BEGIN");
    // A deferred transaction takes its snapshot of each file at the file's first read: read
    // every file now, so all of them stand as they were at this moment.
    for (size_t i = 0; message.empty() && i <= d->tables.size(); ++i) {
        if (i == d->tables.size())
            message = d->Run("PRAGMA main.schema_version");
        else if (d->tables[i].attached)
            message = d->Run("PRAGMA " + QuotedIdentifier(d->tables[i].schema) + ".schema_version");
    }
    if (!message.empty()) {
        d->Run("ROLLBACK");
        for (Impl::TableFile& table : d->tables)
            table.failure.clear();
        throw Error("Cannot read the practice database " + m_path + ": " + message);
    }
    d->reading = true;
}

void Connection::EndRead() noexcept
{
    if (!d->reading)
        return;
    d->reading = false;
    for (Impl::TableFile& table : d->tables)
        table.failure.clear();
    // Reading changes nothing: ending it only lets go of the locks and the snapshot.
    if (d->handle && !sqlite3_get_autocommit(d->handle) && !d->Run("COMMIT").empty())
        d->Run("ROLLBACK");
}

bool Connection::IsReading() const { return d->reading; }

}  // namespace platform
