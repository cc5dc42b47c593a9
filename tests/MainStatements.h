#pragma once
// The statements of the main window's layout, read through its generated form class, so tests
// run exactly what the window holds.
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "Database.h"
#include "ui_frmMainfrm.h"

struct MainStatements {
    QStringList practice, providers, claims, charges, supervisor, holdUpdate;

    static MainStatements Load()
    {
        QWidget form;
        Ui::TfrmQVMain ui;
        ui.setupUi(&form);
        const auto lines = [](QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); };
        MainStatements statements;
        statements.practice = lines(ui.mmoPrac);
        statements.providers = lines(ui.mmoProv);
        statements.claims = lines(ui.mmoPat);
        statements.charges = lines(ui.mmoDetail);
        statements.supervisor = ui.qrySup->SQL();
        statements.holdUpdate = ui.updtClaimStatus1->SQL();
        return statements;
    }
};
