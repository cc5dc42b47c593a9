// Times the extract build of a large practice in-process against the sqlite3 shell exporting
// the same claim and charge rows, joined in one statement, as CSV.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "Clock.h"
#include "Dialogs.h"
#include "Paths.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"

namespace {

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

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "extract-bench: %s\n", message.c_str());
    std::exit(1);
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Generate(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::printf("generating the large practice into %s ...\n", qPrintable(folder));
    std::fflush(stdout);
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(CORVANE_PRACTICE_TOOL), {QStringLiteral("--out"), folder, QStringLiteral("--preset"), QStringLiteral("large")});
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        Fail("the practice generator failed");
    QFile marker(folder + "/.complete");
    if (!marker.open(QIODevice::WriteOnly))
        Fail("cannot write " + marker.fileName().toStdString());
}

// The sqlite3 shell's script: the practice's tables, then the export.
QByteArray ShellScript(const QString& folder, const QString& csv)
{
    QByteArray script;
    QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath("MWDDF.ADD"))) {
        for (const QFileInfo& table : dir.entryInfoList({"*.db"}, QDir::Files))
            script += "ATTACH '" + table.absoluteFilePath().toUtf8() + "' AS \"" + table.completeBaseName().toUtf8() + "\";\n";
    }
    script += ".mode csv\n.once '" + csv.toUtf8() + "'\n";
    script += kExport;
    return script;
}

double RunShell(const QString& folder, const QString& csv)
{
    const QString dictionary = QDir(folder).filePath("MWDDF.ADD");
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QFileInfo::exists(dictionary) ? dictionary : QStringLiteral(":memory:")});
    if (!shell.waitForStarted())
        Fail("cannot start sqlite3 (Debian package sqlite3)");
    shell.write(ShellScript(folder, csv));
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        Fail("sqlite3 failed: " + shell.readAllStandardError().toStdString());
    return timer.nsecsElapsed() / 1e9;
}

double RunBuild(const QString& folder, const QString& extractPath)
{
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
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    main.cnnDatapath().Drop();
    // As start-up does: the dictionary file when there is one, else the folder of free tables.
    const QString dictionary = QDir(folder).absoluteFilePath("MWDDF.ADD");
    main.cnnDatapath().SetPath(QFileInfo::exists(dictionary) ? dictionary.toStdString() : QDir(folder).absolutePath().toStdString());
    platform::TextFile extract;
    extract.Rewrite(extractPath.toStdString());
    main.BuildExtract(extract, true);
    extract.Close();
    const double seconds = timer.nsecsElapsed() / 1e9;
    progress.Close();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    QString cache = QStringLiteral(CORVANE_BENCH_CACHE);
    bool regenerate = false;
    int runs = 3;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--cache" && i + 1 < arguments.size())
            cache = arguments[++i];
        else if (arguments[i] == "--runs" && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == "--regenerate")
            regenerate = true;
        else
            Fail("usage: extract-bench [--cache DIR] [--runs N] [--regenerate]");
    }

    const QString folder = QDir(cache).filePath("large");
    if (regenerate || !QFileInfo::exists(folder + "/.complete"))
        Generate(folder);
    const QString extractPath = QDir(cache).filePath("extract.txt");
    const QString csvPath = QDir(cache).filePath("export.csv");

    const long baseline = PeakKilobytes();
    double bestBuild = 1e300;
    double bestShell = 1e300;
    for (int run = 1; run <= runs; ++run) {
        double build = 0;
        try {
            build = RunBuild(folder, extractPath);
        } catch (const std::exception& error) {
            Fail(std::string("the build failed: ") + error.what());
        }
        const double shell = RunShell(folder, csvPath);
        std::printf("run %d: build %.3f s, sqlite3 %.3f s\n", run, build, shell);
        std::fflush(stdout);
        bestBuild = std::min(bestBuild, build);
        bestShell = std::min(bestShell, shell);
    }

    std::printf("extract: %lld bytes; csv: %lld bytes\n", static_cast<long long>(QFileInfo(extractPath).size()),
                static_cast<long long>(QFileInfo(csvPath).size()));
    std::printf("build (best of %d):   %.3f s\n", runs, bestBuild);
    std::printf("sqlite3 (best of %d): %.3f s\n", runs, bestShell);
    std::printf("ratio build/sqlite3: %.2f (target <= 1.5)\n", bestBuild / bestShell);
    std::printf("peak memory: %ld KiB (%ld KiB before the first build)\n", PeakKilobytes(), baseline);
    return 0;
}
