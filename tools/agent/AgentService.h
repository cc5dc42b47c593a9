#pragma once
// The stand-in agent's three objects, one per interface, sharing one agent state. Behaviour
// for tests comes from the environment of the agent process (see AgentSettings).
#include <QDBusContext>
#include <QObject>
#include <QString>

namespace standin {

struct AgentSettings {
    QString logFile;  // CORVANE_AGENT_LOG: append one line per call
    QString scrubAnswer;  // CORVANE_AGENT_ANSWER: answer every scrub with this, doing nothing
    bool forceScrubAnswer = false;
    QString mod25Answer;  // CORVANE_AGENT_MOD25_ANSWER: answer the option with this, keeping nothing
    bool forceMod25Answer = false;
    QString scrubError;  // CORVANE_AGENT_SCRUB_ERROR: reply to a scrub with an error of this text
    QString mod25Error;  // CORVANE_AGENT_MOD25_ERROR: reply to the option with an error of this text
    bool dieOnScrub = false;  // CORVANE_AGENT_DIE_ON_SCRUB=1: exit in the middle of a scrub call
    unsigned long scrubDelayMs = 0;  // CORVANE_AGENT_SCRUB_DELAY_MS: take this long over each scrub

    static AgentSettings FromEnvironment();
};

class AgentState {
public:
    explicit AgentState(AgentSettings settings) : m_settings(std::move(settings)) {}

    const AgentSettings& Settings() const { return m_settings; }
    void Log(const char* interfaceName, const char* method, const QStringList& arguments) const;

    // The answer to SetModifier25Option.
    QString SetModifier25Option(const QString& option);
    // Scrubs the extract and writes the report; the answer to ScrubExtract.
    QString ScrubExtract(const char* interfaceLabel, const QString& ReportName, const QString& ExtractPath,
                         const QString& AppDir);

private:
    AgentSettings m_settings;
    QString m_mod25Option = QStringLiteral("0");
};

class Mod25Object : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorl.QVAgent.IMod25")
public:
    explicit Mod25Object(AgentState& state) : m_state(state) {}
public slots:
    QString SetModifier25Option(const QString& Mod25Option);

private:
    AgentState& m_state;
};

class ProcessNCObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorl.QVAgent.IProcessNC")
public:
    explicit ProcessNCObject(AgentState& state) : m_state(state) {}
public slots:
    QString ScrubExtract(const QString& ReportName, const QString& ExtractPath, const QString& AppDir,
                         const QString& PayerID, const QString& Location);

private:
    AgentState& m_state;
};

class ProcessObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorl.QVAgent.IProcess")
public:
    explicit ProcessObject(AgentState& state) : m_state(state) {}
public slots:
    QString ScrubExtract(const QString& ReportName, const QString& ExtractPath, const QString& AppDir,
                         const QString& PayerID, const QString& Location);

private:
    AgentState& m_state;
};

}  // namespace standin
