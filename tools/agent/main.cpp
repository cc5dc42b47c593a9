// corvane-agent: a stand-in scrubbing agent. One process serves the three bus names of the
// agent's type library; D-Bus activation starts it on the bus that asks for any of them.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>
#include <cstdio>

#include "AgentService.h"

namespace {

// Started by the bus, the program joins that bus; started by hand, the session bus.
QDBusConnection JoinBus()
{
    const QByteArray starter = qgetenv("DBUS_STARTER_ADDRESS");
    if (!starter.isEmpty())
        return QDBusConnection::connectToBus(QString::fromUtf8(starter), QStringLiteral("corvane-agent"));
    return QDBusConnection::sessionBus();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = JoinBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "corvane-agent: cannot connect to the bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }

    standin::AgentState state(standin::AgentSettings::FromEnvironment());
    standin::Mod25Object mod25(state);
    standin::ProcessNCObject processNC(state);
    standin::ProcessObject process(state);

    // Objects first, names last: once a name is owned its object answers.
    const struct {
        const char* name;
        const char* path;
        QObject* object;
    } services[] = {
        {"com.vorl.QVAgent.Mod25", "/com/vorl/QVAgent/Mod25", &mod25},
        {"com.vorl.QVAgent.ProcessNC", "/com/vorl/QVAgent/ProcessNC", &processNC},
        {"com.vorl.QVAgent.Process", "/com/vorl/QVAgent/Process", &process},
    };
    for (const auto& service : services) {
        if (!bus.registerObject(QString::fromLatin1(service.path), service.object,
                                QDBusConnection::ExportAllSlots)) {
            std::fprintf(stderr, "corvane-agent: cannot register %s\n", service.path);
            return 1;
        }
    }
    for (const auto& service : services) {
        if (!bus.registerService(QString::fromLatin1(service.name))) {
            std::fprintf(stderr, "corvane-agent: cannot own %s: %s\n", service.name,
                         qPrintable(bus.lastError().message()));
            return 1;
        }
    }

    // The agent lives as long as its bus.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &application, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::exit(0);
    });
    watch.start(500);
    return application.exec();
}
