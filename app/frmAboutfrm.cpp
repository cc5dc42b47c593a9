#include "frmAboutfrm.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "ButtonKeys.h"
#include "OwnCaption.h"
#include "ui_frmAboutfrm.h"

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ui(std::make_unique<Ui::TfrmAbout>())
{
    m_ui->setupUi(this);
    // No border icons: the box draws its own caption bar, so that no window manager adds any.
    platform::DrawOwnCaption(*this, *m_ui->ClientArea);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    platform::EnterPressesFocusedButton(*this);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::Button1Click() { reject(); }

void TfrmAbout::showEvent(QShowEvent* event)
{
    if (const QScreen* where = screen()) {
        const QRect available = where->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event)
{
    // Esc presses the cancel button rather than closing the box behind its back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_ui->Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
