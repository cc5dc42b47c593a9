#pragma once
// Column handles of one query, each found by name the first time it is asked for and kept
// while the query runs the same statement, so a loop over many rows looks names up once.
// A name that is missing raises each time it is asked for, as a fresh lookup would.
#include <QStringList>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "Database.h"

template <size_t N>
class ColumnCache {
public:
    explicit constexpr ColumnCache(const std::array<std::string_view, N>& names) : m_names(names) {}

    // Call after the query has been opened: forgets the handles when it is another query or
    // its statement has changed since they were found.
    void Follow(const platform::Query& query)
    {
        QStringList sql = query.SQL();
        if (m_query == &query && sql == m_sql)
            return;
        m_query = &query;
        m_sql = std::move(sql);
        for (auto& field : m_fields)
            field.reset();
    }

    void Forget()
    {
        m_query = nullptr;
        m_sql.clear();
        for (auto& field : m_fields)
            field.reset();
    }

    const platform::Field& operator[](size_t index)
    {
        std::optional<platform::Field>& field = m_fields[index];
        if (!field)
            field.emplace(m_query->FieldByName(m_names[index]));
        return *field;
    }

private:
    std::array<std::string_view, N> m_names;
    std::array<std::optional<platform::Field>, N> m_fields;
    const platform::Query* m_query = nullptr;
    QStringList m_sql;
};
