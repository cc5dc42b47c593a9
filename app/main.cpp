// Corvane QV: links a practice's pending claims to the claim-scrubbing agent.
#include <QApplication>

#include "Application.h"
#include "Clock.h"
#include "Connectors.h"
#include "Dialogs.h"
#include "Printing.h"

int main(int argc, char** argv)
{
    // The command line as given: Qt takes the options it knows (-style, -platform ...) out of
    // argv, which would move the practice folder out of its place as the second argument.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QApplication application(argc, argv);

    platform::QtDialogs dialogs;
    platform::QtPrintService printing;
    platform::SystemClock clock;

    MainWindowServices services;
    services.dialogs = &dialogs;
    services.printing = &printing;
    services.clock = &clock;
    services.Mod251 = std::make_unique<TMod25>();
    services.ProcessNC1 = std::make_unique<TProcessNC>();
    services.Process1 = std::make_unique<TProcess>();
    services.arguments = arguments;

    CorvaneApplication program(std::move(services));
    program.frmQVMain().show();
    return application.exec();
}
