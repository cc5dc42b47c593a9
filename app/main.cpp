// Placeholder program until start-up lands.
#include <QApplication>

#include "Dialogs.h"
#include "frmMainfrm.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    platform::QtDialogs dialogs;
    MainWindowServices services;
    services.dialogs = &dialogs;
    services.arguments = application.arguments();
    TfrmQVMain main(std::move(services));
    main.show();
    return application.exec();
}
