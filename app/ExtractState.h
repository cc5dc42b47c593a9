#pragma once
// What the extract build keeps between its steps: the decimal symbol of the run, the line
// buffer reused for every line, and the column handles of the claim, charge and
// supervising-provider queries.
#include <optional>
#include <string>

#include "ChargeRecord.h"
#include "ColumnCache.h"

struct ExtractState {
    enum ClaimColumn : size_t {
        ClaimNumber, ChartNumber, LastName, FirstName, Initial, DateOfBirth, Sex, Type,
        AcceptAssignment, DateLastSeen, SupervisingProvider, ReferringProvider, Upin,
        ProcedureCodeSet, ClaimColumnCount
    };
    enum SupervisorColumn : size_t { SupervisorLastName, SupervisorFirstName, SupervisorColumnCount };

    std::string decimalSymbol = ".";
    std::string line;
    ColumnCache<ClaimColumnCount> claim{{
        "Claim Number", "Chart Number", "pLastName", "pFirstName", "pInitial", "Date Of Birth",
        "Sex", "Type", "Accept Assignment #1", "Date Last Seen PCP", "Supervising Provider",
        "Referring Provider", "UPIN", "Procedure Code Set",
    }};
    ColumnCache<SupervisorColumnCount> supervisor{{"Last Name", "First Name"}};
    ChargeRecordFormatter charges{"."};
    // Read at the first charge line of a claim, and of the run.
    std::optional<std::string> procedureCodeSet;
    std::optional<std::string> practiceType;
};
