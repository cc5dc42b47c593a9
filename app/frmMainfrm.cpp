#include "frmMainfrm.h"

#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <iterator>

#include "ButtonKeys.h"
#include "ComponentState.h"
#include "Dialogs.h"
#include "Error.h"
#include "ExtractState.h"
#include "ui_frmMainfrm.h"

TfrmQVMain::TfrmQVMain(MainWindowServices services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TfrmQVMain>()), m_services(std::move(services))
{
    m_ui->setupUi(this);
    for (platform::Query* query : {m_ui->qryMWPRAC, m_ui->qryProvider, m_ui->qryPatient, m_ui->qryDetail,
                                   m_ui->qrySup, m_ui->updtClaimStatus1})
        query->SetConnection(&m_cnnDatapath);

    // Button2 "E&xit" is the window's cancel button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_ui->Button2, &QPushButton::click);
    platform::EnterPressesFocusedButton(*this);

    // The tab order once more, with the radio group's items in the group's place: a group box
    // takes no focus itself, and its items are made after the layout has set the order.
    QWidget* const tabOrder[] = {m_ui->Button1, m_ui->Button2, m_ui->Button3, m_ui->Button4,
                                 m_ui->rbMod25->Button(0), m_ui->rbMod25->Button(1), m_ui->edtPayerID,
                                 m_ui->edtLocation, m_ui->edtUniqueID, m_ui->chLegacy};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The first in that order has the focus when the window first shows.
    m_ui->Button1->setFocus();

    for (QLabel* label : {m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->lblResult})
        label->adjustSize();

    CompState = std::make_unique<platform::ComponentState>(this);
    CompState->SetSection("TfrmQVMain");
    CompState->SetStoredProperties(
        {"edtLocation.Text", "edtPayerID.Text", "edtUniqueID.Text", "rbMod25.ItemIndex", "chLegacy.Checked"});
    CompState->OnCreate();

    connect(m_ui->Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(m_ui->Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(m_ui->Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(m_ui->Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
}

TfrmQVMain::~TfrmQVMain()
{
    // The save after "E&xit" or Esc, which end the program without closing the window.
    Guarded([this] { CompState->OnDestroy(); });
}

void TfrmQVMain::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        m_services.dialogs->ShowError(error.what());
    }
}

void TfrmQVMain::AppendErrorLine(const std::string& line)
{
    m_errorLines.push_back(line);
    // Inserted as plain text: a provider code or chart number holding "<" stays literal.
    QTextCursor cursor(m_ui->mmoError->document());
    cursor.movePosition(QTextCursor::End);
    if (m_errorLines.size() > 1)
        cursor.insertBlock();
    cursor.insertText(QString::fromStdString(line));
}

void TfrmQVMain::ClearErrorList()
{
    m_errorLines.clear();
    m_ui->mmoError->clear();
}
