/*
 * Declares the three connectors, each implementing one agent interface on top of
 * BusServerConnector. The base is non-copyable, so the connectors are non-copyable too. Each class
 * carries a static AgentClass, which its constructor hands to the base, and a fixed ComponentName
 * text. The optional connection is moved into the base; the agent is attached only at the first
 * method call.
 */
#pragma once
// The three connector components of the main window, one per agent interface. Each attaches
// at its first call and keeps that agent instance until it is destroyed.
#include <QDBusConnection>
#include <optional>

#include "AgentInterfaces.h"
#include "BusServerConnector.h"

class TMod25 : public IMod25, public BusServerConnector {
public:
    static constexpr const char* ComponentName = "Mod251";
    // Defined in Connectors.cpp; the base constructor copies it into its own m_class.
    static const AgentClass Class;

    // An empty optional makes Attach use the session bus at the first call; a given connection is
    // used as it is.
    explicit TMod25(std::optional<QDBusConnection> bus = std::nullopt);
    // Blocks until the agent answers, while window messages are still handled; it raises
    // platform::Error on a failed call.
    std::string SetModifier25Option(const std::string& Mod25Option) override;
};

class TProcessNC : public IProcessNC, public BusServerConnector {
public:
    static constexpr const char* ComponentName = "ProcessNC1";
    static const AgentClass Class;

    explicit TProcessNC(std::optional<QDBusConnection> bus = std::nullopt);
    std::string ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                             const std::string& AppDir, const std::string& PayerID,
                             const std::string& Location) override;
};

class TProcess : public IProcess, public BusServerConnector {
public:
    static constexpr const char* ComponentName = "Process1";
    static const AgentClass Class;

    explicit TProcess(std::optional<QDBusConnection> bus = std::nullopt);
    std::string ScrubExtract(const std::string& ReportName, const std::string& ExtractPath,
                             const std::string& AppDir, const std::string& PayerID,
                             const std::string& Location) override;
};
