#include "BusServerConnector.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QXmlStreamReader>
#include <climits>

#include "Error.h"

namespace {

// The agent may take as long as it needs: libdbus reads this value as "no time-out" (its
// default of 25 s would otherwise end a long scrub). The bus's own limits still apply.
constexpr int WaitForever = INT_MAX;

const char* const NoOwnerError = "org.freedesktop.DBus.Error.NameHasNoOwner";

// The bus's or the agent's own text for a failed call.
std::string ErrorText(const QDBusMessage& reply, const QDBusConnection& bus)
{
    QString text;
    if (reply.type() == QDBusMessage::ErrorMessage)
        text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    else
        text = bus.lastError().message();
    return text.isEmpty() ? std::string("The D-Bus call failed.") : text.toStdString();
}

// Sends the call and waits for its answer while the thread goes on handling window messages,
// so the windows repaint during a long scrub; the caller keeps its controls locked meanwhile.
QDBusMessage CallHandlingMessages(const QDBusConnection& bus, const QDBusMessage& call)
{
    QDBusPendingCall pending = bus.asyncCall(call, WaitForever);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished())
            loop.exec();
        // An application that is quitting ends every loop at once; the answer is still awaited.
        if (!pending.isFinished())
            pending.waitForFinished();
    }
    return pending.reply();
}

}  // namespace

BusServerConnector::BusServerConnector(const AgentClass& agentClass, std::optional<QDBusConnection> bus)
    : m_class(agentClass), m_bus(std::move(bus))
{
}

QDBusMessage BusServerConnector::CallBus(const QString& method, const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    if (method == QLatin1String("StartServiceByName"))
        call << name << 0u;
    else
        call << name;
    return CallHandlingMessages(*m_bus, call);
}

void BusServerConnector::Attach()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        const QString text = m_bus->lastError().message();
        throw platform::Error(text.isEmpty() ? std::string("Not connected to the D-Bus session bus.")
                                             : text.toStdString());
    }

    const QString busName = QString::fromLatin1(m_class.busName);
    QDBusMessage owner = CallBus(QStringLiteral("GetNameOwner"), busName);
    if (owner.type() == QDBusMessage::ErrorMessage && owner.errorName() == QLatin1String(NoOwnerError)) {
        // No running instance: have the bus start one.
        const QDBusMessage started = CallBus(QStringLiteral("StartServiceByName"), busName);
        if (started.type() != QDBusMessage::ReplyMessage)
            throw platform::Error(ErrorText(started, *m_bus));
        owner = CallBus(QStringLiteral("GetNameOwner"), busName);
    }
    if (owner.type() != QDBusMessage::ReplyMessage)
        throw platform::Error(ErrorText(owner, *m_bus));
    const QString unique = owner.arguments().value(0).toString();

    if (!OffersInterface(unique))
        throw platform::Error("Interface not supported");
    m_owner = unique;
}

bool BusServerConnector::HasLeftTheBus(const QString& owner) const
{
    const QDBusMessage reply = CallBus(QStringLiteral("NameHasOwner"), owner);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           !reply.arguments().value(0).toBool();
}

bool BusServerConnector::OffersInterface(const QString& owner) const
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        owner, QString::fromLatin1(m_class.objectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = CallHandlingMessages(*m_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;

    // Only the interfaces of the object itself count, not those of its children.
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("interface") &&
                xml.attributes().value(QLatin1String("name")) == QLatin1String(m_class.interfaceName))
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

std::string BusServerConnector::Call(const char* method, const QList<QVariant>& arguments)
{
    if (m_owner.isEmpty())
        Attach();

    QDBusMessage call = QDBusMessage::createMethodCall(m_owner, QString::fromLatin1(m_class.objectPath),
                                                       QString::fromLatin1(m_class.interfaceName),
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusMessage reply = CallHandlingMessages(*m_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const std::string error = ErrorText(reply, *m_bus);
        // An instance that has left the bus is let go, so that the next call attaches afresh
        // (to a running instance, or one the bus starts) instead of failing for good.
        if (HasLeftTheBus(m_owner))
            m_owner.clear();
        throw platform::Error(error);
    }
    const QVariant answer = reply.arguments().value(0);
    if (reply.arguments().size() != 1 || answer.metaType().id() != QMetaType::QString)
        throw platform::Error("The scrubbing agent gave an answer that is not a text.");
    return answer.toString().toStdString();
}
