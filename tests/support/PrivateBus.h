#pragma once
// A private D-Bus daemon for one test, started from a bus configuration of the build
// (build/dbus/, copied from tests/dbus/). Every test process starts its own, so tests can run
// in parallel, and none touches a desktop session bus. The environment given is the daemon's
// and so that of every agent the bus activates. At the end the daemon is stopped and every
// other process still on the bus (the activated agents) is killed.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryFile>
#include <QFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef CORVANE_BINARY_DIR
#error "CORVANE_BINARY_DIR must name the build folder"
#endif

namespace testsupport {

class PrivateBus {
public:
    // The bus on which the stand-in agent can be activated.
    static QString WithAgent() { return QStringLiteral(CORVANE_BINARY_DIR "/dbus/session.conf"); }
    // A bus with no activatable service: the agent is not installed.
    static QString WithoutAgent() { return QStringLiteral(CORVANE_BINARY_DIR "/dbus/session-without-agent.conf"); }
    // The stand-in agent program, for starting it by hand.
    static QString AgentProgram() { return QStringLiteral(CORVANE_BINARY_DIR "/tools/agent/corvane-agent"); }

    struct Options {
        QString config = WithAgent();
        // Set in the daemon's environment, and so in every agent it starts.
        std::vector<std::pair<QString, QString>> environment;
    };

    PrivateBus() : PrivateBus(Options()) {}
    explicit PrivateBus(const Options& options)
    {
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("corvane-private-bus-%1").arg(counter++);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const auto& [name, value] : options.environment)
            environment.insert(name, value);
        m_daemon.setProcessEnvironment(environment);
        // The daemon's messages, and those of the agents it starts, go to a file of their own.
        if (!m_log.open())
            throw std::runtime_error("cannot create the bus log file");
        m_daemon.setStandardErrorFile(m_log.fileName());
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + options.config, QStringLiteral("--print-address"),
                        QStringLiteral("--nofork")});
        if (!m_daemon.waitForStarted(10000))
            throw std::runtime_error("cannot start dbus-daemon: " + m_daemon.errorString().toStdString());

        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_daemon.waitForReadyRead(10000)) {
                Stop();
                throw std::runtime_error("dbus-daemon printed no address for " + options.config.toStdString() +
                                         ": " + Log());
            }
            line += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromUtf8(line.left(line.indexOf('\n')).trimmed());

        m_connection.emplace(QDBusConnection::connectToBus(m_address, m_name));
        if (!m_connection->isConnected()) {
            Stop();
            throw std::runtime_error("cannot connect to the private bus " + m_address.toStdString());
        }
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { Stop(); }

    const QString& Address() const { return m_address; }
    // What the daemon and the agents it started wrote to their error output.
    std::string Log() const
    {
        QFile file(m_log.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    QDBusConnection Connection() const { return *m_connection; }

    // The unique name that owns a bus name; empty when it has no owner.
    QString Owner(const QString& busName) const
    {
        const auto reply = m_connection->interface()->serviceOwner(busName);
        return reply.isValid() ? reply.value() : QString();
    }

    // The process id behind a bus name or unique name; 0 when it has no owner.
    pid_t OwnerPid(const QString& name) const
    {
        const auto reply = m_connection->interface()->servicePid(name);
        return reply.isValid() ? pid_t(reply.value()) : 0;
    }

    // Waits until a bus name has an owner (an agent started by hand has registered).
    bool WaitForOwner(const QString& busName, int milliseconds = 10000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (Owner(busName).isEmpty()) {
            if (timer.elapsed() > milliseconds)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // Waits until a bus name has lost its owner (a killed agent has left the bus).
    bool WaitForNoOwner(const QString& busName, int milliseconds = 10000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!Owner(busName).isEmpty()) {
            if (timer.elapsed() > milliseconds)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // Kills every process connected to the bus except this one.
    void KillPeers() const
    {
        if (!m_connection || !m_connection->isConnected())
            return;
        const auto names = m_connection->interface()->registeredServiceNames();
        if (!names.isValid())
            return;
        for (const QString& name : names.value()) {
            if (!name.startsWith(QLatin1Char(':')))
                continue;
            const pid_t pid = OwnerPid(name);
            if (pid > 0 && pid != ::getpid())
                ::kill(pid, SIGKILL);
        }
    }

private:
    void Stop()
    {
        KillPeers();
        if (m_connection) {
            m_connection.reset();
            QDBusConnection::disconnectFromBus(m_name);
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished(5000);
            }
        }
    }

    QString m_name;
    QString m_address;
    QTemporaryFile m_log;
    QProcess m_daemon;
    std::optional<QDBusConnection> m_connection;
};

}  // namespace testsupport
