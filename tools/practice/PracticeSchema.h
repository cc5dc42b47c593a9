#pragma once
// The practice database's tables as the generator creates them: the columns the system's
// statements read, the join keys, and the indexes a practice has on those keys.
#include <string>
#include <vector>

namespace practice {

// How a column is stored: text TEXT, integer INTEGER, logical INTEGER 0/1, currency REAL or
// INTEGER, float REAL, date TEXT "YYYY-MM-DD".
enum class ColumnKind { Text, Integer, Logical, Currency, Float, Date };

struct ColumnDef {
    std::string name;
    ColumnKind kind;
};

struct IndexDef {
    std::vector<std::string> columns;
    bool unique = false;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
};

// MWPRA, MWPhy, MWCLA, MWPAT, MWINS, MWCAS, MWRPH, MWTRN, MWPRO.
const std::vector<TableDef>& PracticeTables();

// The statements that create the table and its indexes.
std::vector<std::string> CreateStatements(const TableDef& table);

// A name in double quotes, inner quotes doubled.
std::string Quoted(const std::string& name);

}  // namespace practice
