/*
 * Serves D-Bus calls for three objects that share one AgentState, whose settings are read once
 * from the process environment. Each call is first logged. The settings can then force a fixed
 * answer, an error reply, a delay or an immediate exit. Otherwise the state does the work: it
 * stores the modifier 25 option, or it reads the extract, runs CheckExtract and FormatReport, and
 * writes the report. An option set through the Mod25 object stays in the shared state, so it
 * shapes later scrubs on either process object.
 */
#include "AgentService.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <unistd.h>

#include "ExtractChecks.h"

namespace standin {
namespace {

// Error name used for every error reply that an error setting triggers.
const char* const FailedError = "com.vorl.QVAgent.Error.Failed";

// isSet tells an unset variable from one set to an empty string, so an empty forced answer is
// still possible.
QString Environment(const char* name, bool* isSet = nullptr)
{
    const QByteArray value = qgetenv(name);
    if (isSet)
        *isSet = qEnvironmentVariableIsSet(name);
    return QString::fromUtf8(value);
}

// One log field: backslash, tab and line breaks escaped so that each call stays one line.
QString Escaped(QString text)
{
    // Backslash goes first so the backslashes added by the later replacements are not doubled: a
    // real tab becomes \t, while a literal backslash followed by t becomes \\t.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

}  // namespace

AgentSettings AgentSettings::FromEnvironment()
{
    AgentSettings settings;
    settings.logFile = Environment("CORVANE_AGENT_LOG");
    // The force flag follows whether the variable is set, not whether it is empty.
    settings.scrubAnswer = Environment("CORVANE_AGENT_ANSWER", &settings.forceScrubAnswer);
    settings.mod25Answer = Environment("CORVANE_AGENT_MOD25_ANSWER", &settings.forceMod25Answer);
    settings.scrubError = Environment("CORVANE_AGENT_SCRUB_ERROR");
    settings.mod25Error = Environment("CORVANE_AGENT_MOD25_ERROR");
    // Only the exact text "1" turns this on; "true" or "yes" do not.
    settings.dieOnScrub = Environment("CORVANE_AGENT_DIE_ON_SCRUB") == QLatin1String("1");
    // toULong yields 0 for an empty or non-numeric value, which means no delay.
    settings.scrubDelayMs = Environment("CORVANE_AGENT_SCRUB_DELAY_MS").toULong();
    return settings;
}

void AgentState::Log(const char* interfaceName, const char* method, const QStringList& arguments) const
{
    // With no log file configured, logging is skipped entirely.
    if (m_settings.logFile.isEmpty())
        return;
    // The process id separates the lines of different agent processes appending to the same file.
    QStringList fields{QString::number(::getpid()), QString::fromLatin1(interfaceName),
                       QString::fromLatin1(method)};
    for (const QString& argument : arguments)
        fields << Escaped(argument);
    // Opened in append mode on every call; a failed open or write is silently ignored.
    QFile log(m_settings.logFile);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
}

QString AgentState::SetModifier25Option(const QString& option)
{
    // A forced answer returns before validation and leaves the stored option unchanged.
    if (m_settings.forceMod25Answer)
        return m_settings.mod25Answer;
    // The error text goes back as an ordinary reply, not a D-Bus error, and the stored option
    // stays as it was.
    if (option != QLatin1String("0") && option != QLatin1String("1"))
        return QStringLiteral("Unknown Modifier 25 option: %1").arg(option);
    m_mod25Option = option;
    return QStringLiteral("OK");
}

QString AgentState::ScrubExtract(const char* interfaceLabel, const QString& ReportName,
                                 const QString& ExtractPath, const QString& AppDir)
{
    // A forced answer skips both reading the extract and writing the report.
    if (m_settings.forceScrubAnswer)
        return m_settings.scrubAnswer;
    // The report must land in the folder given, under the name given.
    if (ReportName.contains(QLatin1Char('/')) || ReportName.contains(QChar(0)))
        return QStringLiteral("The report name %1 is not a file name.").arg(ReportName);

    QFile extract(ExtractPath);
    if (!extract.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the claim extract file %1.").arg(ExtractPath);
    const QByteArray bytes = extract.readAll();
    // readAll can stop partway through, so the device error is checked as well as the open.
    if (extract.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read the claim extract file %1.").arg(ExtractPath);

    // Only the stored option "1" turns on the modifier 25 range check.
    const ExtractFindings findings = CheckExtract(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                  m_mod25Option == QLatin1String("1"));
    const std::string report = FormatReport(findings, interfaceLabel, m_mod25Option.toStdString());

    // No separator is inserted, so AppDir needs a trailing slash: "/tmp/app/" and "R1" give
    // "/tmp/app/R1.txt".
    const QString reportPath = AppDir + ReportName + QStringLiteral(".txt");
    QFile file(reportPath);
    // Truncate replaces an existing report; a short write or a failed flush is reported as a write
    // failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(report.data(), qint64(report.size())) != qint64(report.size()) || !file.flush())
        return QStringLiteral("Cannot write the report file %1.").arg(reportPath);
    file.close();
    return QStringLiteral("OK");
}

QString Mod25Object::SetModifier25Option(const QString& Mod25Option)
{
    // Logged before the error check, so calls that are refused still appear in the log.
    m_state.Log("com.vorl.QVAgent.IMod25", "SetModifier25Option", {Mod25Option});
    if (!m_state.Settings().mod25Error.isEmpty()) {
        // Once an error reply has been sent, the returned empty string is not delivered to the
        // caller.
        sendErrorReply(QLatin1String(FailedError), m_state.Settings().mod25Error);
        return QString();
    }
    return m_state.SetModifier25Option(Mod25Option);
}

namespace {

// Shared by both process objects. The order is log, optional exit, delay, optional error reply,
// then the scrub.
QString Scrub(AgentState& state, QDBusContext& context, const char* interfaceName, const char* label,
              const QString& ReportName, const QString& ExtractPath, const QString& AppDir,
              const QString& PayerID, const QString& Location)
{
    state.Log(interfaceName, "ScrubExtract", {ReportName, ExtractPath, AppDir, PayerID, Location});
    // _exit skips destructors and Qt cleanup, so the caller gets no reply at all.
    if (state.Settings().dieOnScrub)
        ::_exit(3);
    // A real scrub of a large practice takes minutes; the caller must not mind.
    QThread::msleep(state.Settings().scrubDelayMs);
    // Checked after the delay, so an error reply also arrives late.
    if (!state.Settings().scrubError.isEmpty()) {
        context.sendErrorReply(QLatin1String(FailedError), state.Settings().scrubError);
        return QString();
    }
    // Payer ID and location mean nothing to this agent's checks.
    return state.ScrubExtract(label, ReportName, ExtractPath, AppDir);
}

}  // namespace

// The "NC" label appears in the report heading.
QString ProcessNCObject::ScrubExtract(const QString& ReportName, const QString& ExtractPath,
                                      const QString& AppDir, const QString& PayerID, const QString& Location)
{
    return Scrub(m_state, *this, "com.vorl.QVAgent.IProcessNC", "NC", ReportName, ExtractPath, AppDir,
                 PayerID, Location);
}

// Shares the same state as ProcessNCObject, so a modifier 25 option set once applies here too.
QString ProcessObject::ScrubExtract(const QString& ReportName, const QString& ExtractPath,
                                    const QString& AppDir, const QString& PayerID, const QString& Location)
{
    return Scrub(m_state, *this, "com.vorl.QVAgent.IProcess", "legacy", ReportName, ExtractPath, AppDir,
                 PayerID, Location);
}

}  // namespace standin
