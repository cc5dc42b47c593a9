// Times the extract build of large practices, in both layouts, against the sqlite3 shell
// exporting the same claim and charge rows, joined in one statement, as CSV. Each build runs in
// a process of its own, so its peak memory and its system calls are its own.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Clock.h"
#include "Dialogs.h"
#include "Paths.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"

namespace {

// The export the shell is timed on: one statement that joins each claim whose "Claim Status 1" is
// '1' with its provider, case, patient and first carrier, and with every charge whose transaction
// type sorts before 'I' and whose first insurance is responsible. Referring and supervising
// providers are outer joins, so a case naming neither still yields its rows; the order is by
// provider, then claim number.
const char* const kExport = R"(SELECT
 cla."Provider", cla."Claim Number", pat."Chart Number",
 pat."Last Name", pat."First Name", pat."Middle Initial", pat."Date Of Birth", pat."Sex",
 cas."Accept Assignment #1", cas."Date Last Seen PCP", cas."Supervising Provider",
 cas."Referring Provider", rph."UPIN", ins."Type", ins."Procedure Code Set",
 sup."Last Name", sup."First Name",
 trn."Date From", trn."Date To", trn."Place Of Service", trn."Procedure Code",
 pro."Code 2", pro."Code 3", trn."Modifier 1", trn."Modifier 2", trn."Modifier 3",
 trn."Modifier 4", trn."Amount", trn."Diagnosis Code 1", trn."Diagnosis Code 2",
 trn."Diagnosis Code 3", trn."Diagnosis Code 4", trn."Diagnosis 1", trn."Diagnosis 2",
 trn."Diagnosis 3", trn."Diagnosis 4", trn."Units", trn."Minutes", tcas."Emergency"
From MWCLA cla
Join MWPhy phy on phy."Code" = cla."Provider"
Join MWCAS cas on cas."Case Number" = cla."Case Number"
Join MWPAT pat on pat."Chart Number" = cla."Chart Number"
Join MWINS ins on ins."Code" = cla."Insurance Carrier 1"
Left Outer Join MWRPH rph on rph."Code" = cas."Referring Provider"
Left Outer Join MWRPH sup on sup."Code" = cas."Supervising Provider"
Join MWTRN trn on trn."Claim Number" = cla."Claim Number"
Join MWCAS tcas on tcas."Case Number" = trn."Case Number"
Join MWPRO pro on pro."Code 1" = trn."Procedure Code"
Where cla."Claim Status 1" = '1'
 and trn."Transaction Type" < 'I'
 and trn."Insurance 1 Responsible" = True
Order By cla."Provider", cla."Claim Number";
)";

// Ends the whole bench with exit status 1 after one line on standard error; being noreturn, it can
// stand where a caller would otherwise need a value.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "extract-bench: %s\n", message.c_str());
    std::exit(1);
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the highest resident size so far, in kilobytes; it never falls, so the
    // reading before a build is a floor that the later peak can only equal or exceed.
    return usage.ru_maxrss;
}

// The read and write calls of the process so far, as the kernel counts them in /proc/self/io
// (read, pread, readv and write, pwrite, writev and their kin; not fcntl, poll or stat).
long ReadWriteCalls()
{
    // When the file cannot be opened, the loop below never runs and the count is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    long calls = 0;
    // Each line is a "key: value" pair; extraction stops at the first pair that does not read,
    // which ends the sum.
    while (io >> key >> value)
        if (key == "syscr:" || key == "syscw:")
            calls += value;
    return calls;
}

struct Practice {
    QString name;    // folder name in the cache
    QString layout;  // "dictionary" or "free"
    int claims;
};

// The large practice, and one of a tenth of its claims to show that memory does not grow with them.
const std::vector<Practice> kPractices = {
    {"large-dictionary", "dictionary", 100000},
    {"large-free", "free", 100000},
    {"small-dictionary", "dictionary", 10000},
    {"small-free", "free", 10000},
};

// Rebuilds the folder from nothing, so no table of an earlier, interrupted generation survives.
void Generate(const QString& folder, const Practice& practice)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::printf("generating %s ...\n", qPrintable(folder));
    std::fflush(stdout);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString claims = QString::number(practice.claims);
    // The generator is told to hold one claim in twenty and exclude one charge per four claims:
    // for 100000 claims, 5000 held and 25000 excluded charges.
    tool.start(QStringLiteral(CORVANE_PRACTICE_TOOL),
               {"--out", folder, "--preset", "large", "--layout", practice.layout, "--claims", claims,
                "--held-claims", QString::number(practice.claims / 20), "--excluded-charges",
                QString::number(practice.claims / 4)});
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        Fail("the practice generator failed");
    // The marker is written only after the generator succeeded, so main regenerates any folder
    // whose generation was cut short.
    QFile marker(folder + "/.complete");
    if (!marker.open(QIODevice::WriteOnly))
        Fail("cannot write " + marker.fileName().toStdString());
}

// The sqlite3 shell's script: the practice's tables, then the export.
QByteArray ShellScript(const QString& folder, const QString& csv)
{
    QByteArray script;
    QDir dir(folder);
    // With a dictionary file, RunShell opens it as the main database and nothing is attached;
    // otherwise each table file is attached under its base name.
    if (!QFileInfo::exists(dir.filePath("MWDDF.ADD"))) {
        for (const QFileInfo& table : dir.entryInfoList({"*.db"}, QDir::Files))
            script += "ATTACH '" + table.absoluteFilePath().toUtf8() + "' AS \"" + table.completeBaseName().toUtf8() + "\";\n";
    }
    // ".once" sends only the next statement's output, the export, to the CSV file.
    script += ".mode csv\n.once '" + csv.toUtf8() + "'\n";
    script += kExport;
    return script;
}

double RunShell(const QString& folder, const QString& csv)
{
    const QString dictionary = QDir(folder).filePath("MWDDF.ADD");
    QElapsedTimer timer;
    // The span includes starting the shell, whereas the build's span, timed inside its own
    // process, starts after the window is shown.
    timer.start();
    QProcess shell;
    // Without a dictionary the main database is an empty in-memory one, and the attached tables
    // carry the data.
    shell.start(QStringLiteral("sqlite3"), {QFileInfo::exists(dictionary) ? dictionary : QStringLiteral(":memory:")});
    if (!shell.waitForStarted())
        Fail("cannot start sqlite3 (Debian package sqlite3)");
    shell.write(ShellScript(folder, csv));
    // Closing standard input is what lets the shell reach the end of its script and exit.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        Fail("sqlite3 failed: " + shell.readAllStandardError().toStdString());
    return timer.nsecsElapsed() / 1e9;
}

// One build in this process, as a scrub run frames it; prints what the parent reads.
int BuildOnce(const QString& folder, const QString& extractPath)
{
    // Scripted dialogs and a fixed date keep a build from waiting on a person and give each run
    // the same dates.
    platform::ScriptedDialogs dialogs;
    platform::FixedClock clock(QDate(2024, 6, 11));
    MainWindowServices services;
    services.dialogs = &dialogs;
    services.clock = &clock;
    TfrmQVMain main(std::move(services));
    TfrmProgress progress;
    SecondaryWindows windows;
    windows.frmProgress = &progress;
    main.AttachWindows(windows);
    main.show();
    // One turn of the event loop lets the window appear before the measured span starts.
    QCoreApplication::processEvents();

    const long peakBefore = PeakKilobytes();
    const long callsBefore = ReadWriteCalls();
    QElapsedTimer timer;
    timer.start();
    try {
        main.cnnDatapath().Drop();
        // As start-up does: the dictionary file when there is one, else the folder of free tables.
        const QString dictionary = QDir(folder).absoluteFilePath("MWDDF.ADD");
        // The path is set only after the connection is dropped; NC mode is then used for the
        // build.
        main.cnnDatapath().SetPath(QFileInfo::exists(dictionary) ? dictionary.toStdString()
                                                                 : QDir(folder).absolutePath().toStdString());
        platform::TextFile extract;
        extract.Rewrite(extractPath.toStdString());
        main.BuildExtract(extract, true);
        extract.Close();
    } catch (const std::exception& error) {
        Fail(std::string("the build failed: ") + error.what());
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long calls = ReadWriteCalls() - callsBefore;
    progress.Close();
    // Four figures on one line: seconds, read/write calls, peak and pre-build peak; RunBuild reads
    // exactly these four.
    std::printf("%.6f %ld %ld %ld\n", seconds, calls, PeakKilobytes(), peakBefore);
    return 0;
}

struct BuildResult {
    double seconds = 0;
    long readWriteCalls = 0;
    long peakKilobytes = 0;
    long peakBeforeKilobytes = 0;
};

BuildResult RunBuild(const QString& folder, const QString& extractPath)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // The child is this same program; main sends it to BuildOnce only when it gets exactly the
    // flag and two paths.
    child.start(QCoreApplication::applicationFilePath(), {"--build-once", folder, extractPath});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        Fail("the build process failed: " + child.readAllStandardError().toStdString());
    BuildResult result;
    const QByteArray out = child.readAllStandardOutput();
    // Fewer than four figures read means the child printed something else, and the bench stops.
    if (std::sscanf(out.constData(), "%lf %ld %ld %ld", &result.seconds, &result.readWriteCalls, &result.peakKilobytes,
                    &result.peakBeforeKilobytes) != 4)
        Fail("the build process printed no figures: " + out.toStdString());
    return result;
}

long CountLines(const QString& path, const char* tag)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail("cannot read " + path.toStdString());
    long count = 0;
    while (!file.atEnd())
        count += file.readLine().startsWith(tag);
    return count;
}

// Every system call of one whole build process, counted by strace when it is installed.
long StraceCalls(const QString& folder, const QString& extractPath)
{
    // Returns -1 when strace cannot run or its summary has no total line, and the summary then
    // omits that figure.
    QTemporaryFile summary;
    if (!summary.open())
        return -1;
    QProcess strace;
    // -f follows every thread and child, and -c writes only the per-call summary to the temporary
    // file.
    strace.start(QStringLiteral("strace"), {"-f", "-c", "-o", summary.fileName(), QCoreApplication::applicationFilePath(),
                                            "--build-once", folder, extractPath});
    if (!strace.waitForFinished(-1) || strace.exitStatus() != QProcess::NormalExit || strace.exitCode() != 0)
        return -1;
    // The summary's last line: "100.00 <seconds> <usecs/call> <calls> <errors> total".
    QList<QByteArray> lines = summary.readAll().trimmed().split('\n');
    const QList<QByteArray> fields = lines.isEmpty() ? QList<QByteArray>() : lines.last().simplified().split(' ');
    return fields.size() >= 4 && fields.last() == "total" ? fields[3].toLong() : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a display, windows are made offscreen; the variable must be set before QApplication
    // is built.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == "--build-once")
        return BuildOnce(arguments[2], arguments[3]);

    QString cache = QStringLiteral(CORVANE_BENCH_CACHE);
    bool regenerate = false;
    bool strace = true;
    int runs = 3;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--cache" && i + 1 < arguments.size())
            cache = arguments[++i];
        else if (arguments[i] == "--runs" && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == "--regenerate")
            regenerate = true;
        else if (arguments[i] == "--no-strace")
            strace = false;
        else
            Fail("usage: extract-bench [--cache DIR] [--runs N] [--regenerate] [--no-strace]");
    }

    for (const Practice& practice : kPractices) {
        const QString folder = QDir(cache).filePath(practice.name);
        if (regenerate || !QFileInfo::exists(folder + "/.complete"))
            Generate(folder, practice);
    }
    const QString extractPath = QDir(cache).filePath("extract.txt");
    const QString csvPath = QDir(cache).filePath("export.csv");

    std::vector<std::string> summary;
    for (const Practice& practice : kPractices) {
        const QString folder = QDir(cache).filePath(practice.name);
        // Both practices with the first one's claim count are treated as large.
        const bool large = practice.claims == kPractices.front().claims;
        // The smaller practices serve the memory comparison: one build is enough.
        const int practiceRuns = large ? runs : 1;
        BuildResult best;
        // The huge starting values make the first run always become the best.
        best.seconds = 1e300;
        double bestShell = 1e300;
        for (int run = 1; run <= practiceRuns; ++run) {
            const BuildResult build = RunBuild(folder, extractPath);
            // Small practices skip the shell; their 0 prints as "-" in the summary.
            const double shell = large ? RunShell(folder, csvPath) : 0;
            std::printf("%s run %d: build %.3f s, sqlite3 %.3f s\n", qPrintable(practice.name), run, build.seconds, shell);
            std::fflush(stdout);
            // The fastest build keeps its own call count and peaks with it, while the shell's best
            // time is the minimum taken on its own.
            if (build.seconds < best.seconds)
                best = build;
            bestShell = std::min(bestShell, shell);
        }
        // Each run overwrites the same extract, so the claims are counted from the last run's
        // file.
        const long claims = CountLines(extractPath, "PD:");
        // The strace build is one more build beyond the timed runs; it rewrites the extract after
        // the count.
        const long straced = strace && large ? StraceCalls(folder, extractPath) : -1;
        char line[512];
        // The qPrintable buffers live until the end of this full expression, so the pointers stay
        // good for the whole call; a longer line is cut at 511 characters.
        std::snprintf(line, sizeof line,
                      "%-17s %6ld claims  build %.3f s  sqlite3 %s  ratio %s  read/write calls per claim %.3f%s  "
                      "peak %ld KiB (%ld KiB before the build)",
                      qPrintable(practice.name), claims, best.seconds,
                      large ? qPrintable(QString::asprintf("%.3f s", bestShell)) : "-",
                      large ? qPrintable(QString::asprintf("%.2f", best.seconds / bestShell)) : "-",
                      double(best.readWriteCalls) / double(std::max(1L, claims)),
                      straced >= 0 ? qPrintable(QString::asprintf("  all calls per claim (strace, whole process) %.3f",
                                                                  double(straced) / double(std::max(1L, claims))))
                                   : "",
                      best.peakKilobytes, best.peakBeforeKilobytes);
        summary.push_back(line);
    }

    // The header shows the requested runs even though small practices ran once.
    std::printf("\nbest of %d (ratio = build / sqlite3 shell, target <= 0.75; calls per claim target <= 2):\n", runs);
    for (const std::string& line : summary)
        std::printf("%s\n", line.c_str());
    return 0;
}
