#pragma once
// The practice database components: one connection and query components on it, over Qt SQL
// with the SQLite driver. A path naming a file is one database holding every table (the data
// dictionary); a path naming a folder attaches each *.db file in it under its own name (free
// tables).
#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform {

struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Raises when connected: the path may change only while dropped.
    void SetPath(const std::string& windowsPath);
    const std::string& Path() const { return m_path; }
    // Closes every query on it; the next query opened connects again.
    void Drop();
    bool IsConnected() const;
    // Connects when needed and returns the open database; raises naming the path on failure.
    QSqlDatabase& Database();

    // One consistent read of the practice: until EndRead (or Drop) every statement on the
    // connection sees the data as it stood when the read began, and the engine takes its file
    // locks and checks once instead of at every statement. The queries are those the read will
    // open: with free tables the table files their statements name are attached first, since
    // no file can be attached during the read (one that cannot be attached raises when a
    // statement naming it is prepared, as it would without the read). Connects when needed.
    void BeginRead(std::initializer_list<const class Query*> queries);
    // Ends the read; never raises. Nothing happens when no read is running.
    void EndRead() noexcept;
    bool IsReading() const;

private:
    friend class Query;
    struct Impl;
    // The engine handle for a statement about to be prepared: connects when needed and, with
    // free tables, attaches the table files the statement names.
    sqlite3* HandleFor(std::string_view statement);
    void Connect();

    std::string m_path;
    QString m_name;  // Qt connection name, unique per Connection
    bool m_connected = false;
    std::vector<class Query*> m_queries;
    std::unique_ptr<Impl> d;
};

// A read of the practice in one transaction that ends when it goes out of scope, also when an
// error leaves the scope, so no lock of it outlives the work that needed it.
class ReadTransaction {
public:
    ReadTransaction(Connection& connection, std::initializer_list<const class Query*> queries)
        : m_connection(connection)
    {
        connection.BeginRead(queries);
    }
    ~ReadTransaction() { m_connection.EndRead(); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Connection& m_connection;
};

class Query;

// A column of a query's current row, found by name without regard to case.
class Field {
public:
    Field(const Query& query, int column) : m_query(&query), m_column(column) {}
    bool IsNull() const;
    std::string AsString() const;     // trailing blanks removed; NULL reads ""
    int32_t AsInteger() const;        // NULL reads 0
    bool AsBoolean() const;           // NULL reads false
    int64_t AsCurrency() const;       // ten-thousandths; NULL reads 0
    double AsFloat() const;           // NULL reads 0
    DateTime AsDateTime() const;      // raises unless YYYY-MM-DD[ time]

private:
    const Query* m_query;
    int m_column;
};

// A query component: a hidden widget so it can be placed on a window's layout, with its
// statement lines in the property "SQL".
class Query : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
public:
    explicit Query(QWidget* parent = nullptr);
    ~Query() override;

    void SetConnection(Connection* connection);

    QStringList SQL() const;
    void SetSQL(const QStringList& lines);       // closes the query
    void AppendSQL(const QString& line);          // closes the query

    void SetParamText(std::string_view name, const std::string& value);
    void SetParamInteger(std::string_view name, int32_t value);

    void Open();
    void Close();
    bool Active() const;
    void ExecSQL();

    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;

    // Raises naming the column when the current row has no such column.
    Field FieldByName(std::string_view name) const;

private:
    friend class Field;
    friend class Connection;
    // Closes and lets go of the prepared statement (the connection is closing); detach also
    // forgets the connection (it is being destroyed).
    void Release(bool detach);
    // The statement's lines joined by line feeds, as it is prepared.
    const std::string& Statement() const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
