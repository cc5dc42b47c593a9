/*
 * Defines the nine practice tables and turns each definition into SQL. PracticeTables lists every
 * table's columns with their kinds, plus its indexes. DeclaredType maps a kind to the declared
 * SQLite column type, and Quoted double-quotes identifiers, since column names contain spaces and
 * '#'. CreateStatements yields one CREATE TABLE statement followed by one CREATE INDEX per index.
 */
#include "PracticeSchema.h"

namespace practice {
namespace {

const char* DeclaredType(ColumnKind kind)
{
    // LOGICAL, CURRENCY and DATE have numeric affinity: 0/1 and amounts stay numbers, while
    // "T", "10.10x" or "2024-03-01" stay the text they are.
    switch (kind) {
    case ColumnKind::Text:
        return "TEXT";
    case ColumnKind::Integer:
        return "INTEGER";
    case ColumnKind::Logical:
        return "LOGICAL";
    case ColumnKind::Currency:
        return "CURRENCY";
    // DOUBLE contains "DOUB", which gives the column REAL affinity.
    case ColumnKind::Float:
        return "DOUBLE";
    case ColumnKind::Date:
        return "DATE";
    }
    // Reached only for a value outside the enum. The column is then written without a declared
    // type.
    return "";
}

// Single-letter aliases keep the column lists in PracticeTables short.
constexpr ColumnKind T = ColumnKind::Text;
constexpr ColumnKind I = ColumnKind::Integer;
constexpr ColumnKind L = ColumnKind::Logical;
constexpr ColumnKind C = ColumnKind::Currency;
constexpr ColumnKind F = ColumnKind::Float;
constexpr ColumnKind D = ColumnKind::Date;

}  // namespace

std::string Quoted(const std::string& name)
{
    // Wraps the name in double quotes and doubles each embedded quote, so a"b becomes "a""b".
    std::string result = "\"";
    for (char c : name) {
        result += c;
        if (c == '"')
            result += '"';
    }
    return result + "\"";
}

const std::vector<TableDef>& PracticeTables()
{
    // Built once on the first call and returned by reference afterwards. Each entry is a name, the
    // columns in order, then indexes as column list and unique flag. MWPRA has no index.
    static const std::vector<TableDef> tables = {
        {"MWPRA",
         {{"Practice Name", T}, {"Street 1", T}, {"Street 2", T}, {"City", T}, {"State", T}, {"Practice Type", T}},
         {}},
        {"MWPhy",
         {{"Code", T},
          {"Last Name", T},
          {"First Name", T},
          {"Middle Initial", T},
          {"Specialty", T},
          {"UPIN", T},
          {"Medicare Particp Provider", L},
          {"CLIA Number", T}},
         {{{"Code"}, true}}},
        {"MWCLA",
         {{"Claim Number", I},
          {"Chart Number", T},
          {"Case Number", I},
          {"Provider", T},
          {"Claim Status 1", T},
          {"Insurance Carrier 1", T}},
         {{{"Claim Number"}, true}, {{"Provider"}, false}, {{"Chart Number"}, false}, {{"Case Number"}, false}}},
        {"MWPAT",
         {{"Chart Number", T},
          {"Last Name", T},
          {"First Name", T},
          {"Middle Initial", T},
          {"Date of Birth", D},
          {"Sex", T}},
         {{{"Chart Number"}, true}}},
        {"MWINS", {{"Code", T}, {"Type", T}, {"Procedure Code Set", T}}, {{{"Code"}, true}}},
        {"MWCAS",
         {{"Case Number", I},
          {"Chart Number", T},
          {"Accept Assignment #1", L},
          {"Date Last Seen PCP", D},
          {"Supervising Provider", T},
          {"Referring Provider", T},
          {"Emergency", L}},
         {{{"Case Number"}, true}, {{"Chart Number"}, false}}},
        {"MWRPH", {{"Code", T}, {"Last Name", T}, {"First Name", T}, {"UPIN", T}}, {{{"Code"}, true}}},
        {"MWTRN",
         {{"Entry Number", I},
          {"Claim Number", I},
          {"Case Number", I},
          {"Chart Number", T},
          {"Transaction Type", T},
          {"Insurance 1 Responsible", L},
          {"Date From", D},
          {"Date To", D},
          {"Place of Service", T},
          {"Procedure Code", T},
          {"Modifier 1", T},
          {"Modifier 2", T},
          {"Modifier 3", T},
          {"Modifier 4", T},
          {"Amount", C},
          {"Diagnosis Code 1", T},
          {"Diagnosis Code 2", T},
          {"Diagnosis Code 3", T},
          {"Diagnosis Code 4", T},
          {"Diagnosis 1", L},
          {"Diagnosis 2", L},
          {"Diagnosis 3", L},
          {"Diagnosis 4", L},
          {"Units", F},
          {"Minutes", F}},
         {{{"Entry Number"}, true}, {{"Claim Number"}, false}, {{"Case Number"}, false}}},
        {"MWPRO", {{"Code 1", T}, {"Code 2", T}, {"Code 3", T}}, {{{"Code 1"}, true}}},
    };
    return tables;
}

std::vector<std::string> CreateStatements(const TableDef& table)
{
    std::vector<std::string> statements;
    // Columns appear in their listed order, each quoted and followed by its declared type.
    std::string create = "CREATE TABLE " + Quoted(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0)
            create += ", ";
        create += Quoted(table.columns[i].name) + " " + DeclaredType(table.columns[i].kind);
    }
    // The table statement comes first because every index statement after it refers to the table.
    statements.push_back(create + ")");
    for (const IndexDef& index : table.indexes) {
        // An index name joins the table and column names with underscores, then spaces become
        // underscores. MWCLA on Claim Number gives MWCLA_Claim_Number.
        std::string name = table.name;
        std::string columns;
        for (const std::string& column : index.columns) {
            name += "_" + column;
            columns += (columns.empty() ? "" : ", ") + Quoted(column);
        }
        for (char& c : name)
            if (c == ' ')
                c = '_';
        statements.push_back(std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + Quoted(name) +
                             " ON " + Quoted(table.name) + " (" + columns + ")");
    }
    return statements;
}

}  // namespace practice
