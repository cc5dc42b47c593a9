#pragma once
// The scrubbing agent's three interfaces, one method each. Texts are the system's 8-bit text
// (UTF-8 here); the connectors convert them at the bus.
#include <string>

class IMod25 {
public:
    virtual ~IMod25() = default;
    // "OK" when the agent accepted the option ("0" or "1").
    virtual std::string SetModifier25Option(const std::string& Mod25Option) = 0;
};

class IProcessNC {
public:
    virtual ~IProcessNC() = default;
    // "OK" when the agent scrubbed the extract and wrote its report.
    virtual std::string ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                                     const std::string& AppDir, const std::string& PayerID,
                                     const std::string& Location) = 0;
};

class IProcess {
public:
    virtual ~IProcess() = default;
    virtual std::string ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                                     const std::string& AppDir, const std::string& PayerID,
                                     const std::string& Location) = 0;
};
