// Placeholder until the database components land.
#include "Database.h"
#include "Error.h"

namespace platform {

struct Query::Impl {
    QStringList sql;
};

Connection::Connection() = default;
Connection::~Connection() = default;
void Connection::SetPath(const std::string& path) { m_path = path; }
void Connection::Drop() {}
bool Connection::IsConnected() const { return false; }

Query::Query(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
Query::~Query() = default;
void Query::SetConnection(Connection*) {}
QStringList Query::SQL() const { return d->sql; }
void Query::SetSQL(const QStringList& lines) { d->sql = lines; }

}  // namespace platform
