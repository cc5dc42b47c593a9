#include "frmMainfrm.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

#include "Dialogs.h"
#include "Error.h"
#include "ui_frmMainfrm.h"

TfrmQVMain::TfrmQVMain(MainWindowServices services, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TfrmQVMain>()), m_services(std::move(services))
{
    m_ui->setupUi(this);
    for (platform::Query* query : {m_ui->qryMWPRAC, m_ui->qryProvider, m_ui->qryPatient, m_ui->qryDetail,
                                   m_ui->qrySup, m_ui->updtClaimStatus1})
        query->SetConnection(&m_cnnDatapath);

    connect(m_ui->Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(m_ui->Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(m_ui->Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(m_ui->Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
}

TfrmQVMain::~TfrmQVMain() = default;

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
    m_ui->mmoError->append(QString::fromStdString(line));
}

void TfrmQVMain::ClearErrorList()
{
    m_errorLines.clear();
    m_ui->mmoError->clear();
}
