/*
 * Implements the three agent connectors. Each method turns its std::string arguments into QString
 * variants and passes them, with the bus method's name, to BusServerConnector::Call. Each class's
 * static AgentClass gives the bus name, object path and interface that Call and Attach use, so
 * constructing a connector touches no bus. The two scrub connectors send the same five texts in
 * the same order and differ only in that AgentClass.
 */
#include "Connectors.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8, which matches the interfaces' rule that texts
// are UTF-8.
QVariant Text(const std::string& text) { return QString::fromStdString(text); }

QList<QVariant> ScrubArguments(const std::string& ReportName, const std::string& ExtractPath,
                               const std::string& AppDir, const std::string& PayerID,
                               const std::string& Location)
{
    // The order here is the order of the D-Bus method's parameters. All five are strings, so a
    // reordering would swap values at the agent without any type error.
    return {Text(ReportName), Text(ExtractPath), Text(AppDir), Text(PayerID), Text(Location)};
}

}  // namespace

// Attach starts or finds the agent by busName. It introspects objectPath and requires
// interfaceName to be declared on that object itself, or it throws "Interface not supported".
const AgentClass TMod25::Class = {"com.vorl.QVAgent.Mod25", "/com/vorl/QVAgent/Mod25",
                                  "com.vorl.QVAgent.IMod25"};
const AgentClass TProcessNC::Class = {"com.vorl.QVAgent.ProcessNC", "/com/vorl/QVAgent/ProcessNC",
                                      "com.vorl.QVAgent.IProcessNC"};
const AgentClass TProcess::Class = {"com.vorl.QVAgent.Process", "/com/vorl/QVAgent/Process",
                                    "com.vorl.QVAgent.IProcess"};

TMod25::TMod25(std::optional<QDBusConnection> bus) : BusServerConnector(Class, std::move(bus)) {}

std::string TMod25::SetModifier25Option(const std::string& Mod25Option)
{
    // The agent's text answer, for example "OK", is returned unchecked; an error reply or a
    // non-text answer raises platform::Error from Call.
    return Call("SetModifier25Option", {Text(Mod25Option)});
}

TProcessNC::TProcessNC(std::optional<QDBusConnection> bus) : BusServerConnector(Class, std::move(bus)) {}

std::string TProcessNC::ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                                     const std::string& AppDir, const std::string& PayerID,
                                     const std::string& Location)
{
    // Same method name as TProcess::ScrubExtract; only the Class passed to the base chooses which
    // agent runs it.
    return Call("ScrubExtract", ScrubArguments(ReportName, ExtractPath, AppDir, PayerID, Location));
}

TProcess::TProcess(std::optional<QDBusConnection> bus) : BusServerConnector(Class, std::move(bus)) {}

std::string TProcess::ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                                   const std::string& AppDir, const std::string& PayerID,
                                   const std::string& Location)
{
    return Call("ScrubExtract", ScrubArguments(ReportName, ExtractPath, AppDir, PayerID, Location));
}
