#pragma once
// A titled group of radio buttons addressed by index, like the platform's radio group: its
// ItemIndex is -1 when no item is selected and is kept within -1 and the last item.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QRadioButton;

namespace platform {

class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return m_items; }
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return m_buttons.at(index); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutButtons();
    void KeepOneTabStop();

    QStringList m_items;
    std::vector<QRadioButton*> m_buttons;
    QButtonGroup m_group;
    int m_pendingIndex = -1;
};

}  // namespace platform
