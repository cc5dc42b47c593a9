#pragma once
// What every agent connector shares: the attach rule and the synchronous call. A connector
// names one bus name (the agent's class), its object and one interface.
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>

struct AgentClass {
    const char* busName;
    const char* objectPath;
    const char* interfaceName;
};

class BusServerConnector {
public:
    // Without a connection the session bus is used, looked up at the first call.
    explicit BusServerConnector(const AgentClass& agentClass,
                                std::optional<QDBusConnection> bus = std::nullopt);
    BusServerConnector(const BusServerConnector&) = delete;
    BusServerConnector& operator=(const BusServerConnector&) = delete;

    // The unique bus name of the instance attached to; empty before the first call and after
    // the instance has gone.
    const QString& AttachedOwner() const { return m_owner; }

protected:
    // Attaches at the first call, then calls the method on the attached instance and waits for
    // its answer as long as it takes, handling window messages meanwhile. An error reply raises
    // platform::Error with its message. When the instance has left the bus, the call fails all
    // the same and the next one attaches afresh.
    std::string Call(const char* method, const QList<QVariant>& arguments);

private:
    void Attach();
    QDBusMessage CallBus(const QString& method, const QString& name) const;
    bool OffersInterface(const QString& owner) const;
    bool HasLeftTheBus(const QString& owner) const;

    AgentClass m_class;
    std::optional<QDBusConnection> m_bus;
    QString m_owner;
};
