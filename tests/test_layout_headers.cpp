// The main window's generated form header is usable from tests: every stored-settings
// control and hidden statement component is where the other code expects it.
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "ui_frmMainfrm.h"

TEST(MainWindowLayout, HoldsTheStatementComponentsAndMemos)
{
    QWidget window;
    Ui::TfrmQVMain ui;
    ui.setupUi(&window);
    EXPECT_EQ(ui.qrySup->SQL().size(), 7);
    EXPECT_EQ(ui.updtClaimStatus1->SQL().join('\n').toStdString(),
              "Update MWCLA\nSet \"Claim Status 1\" = '0'\nWhere\n \"Claim Number\" = :clm");
    EXPECT_EQ(ui.mmoProv->toPlainText().split('\n').size(), 14);
    EXPECT_EQ(ui.mmoPat->toPlainText().split('\n').at(23).toStdString(), " and cla.\"Claim Status 1\" = '1' ");
    EXPECT_EQ(ui.rbMod25->ItemIndex(), 0);
}
