#include "RadioGroup.h"

#include <QRadioButton>
#include <algorithm>

namespace platform {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent)
{
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idToggled, this, [this](int, bool) { KeepOneTabStop(); });
}

// The group is one stop in the tab order, at its selected item (the first when none is):
// Tab enters the group there and leaves it at the next control; the arrow keys move within it.
void RadioGroup::KeepOneTabStop()
{
    const int stop = std::max(ItemIndex(), 0);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const Qt::FocusPolicy policy = m_buttons[i]->focusPolicy();
        m_buttons[i]->setFocusPolicy(static_cast<int>(i) == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

void RadioGroup::SetItems(const QStringList& items)
{
    // A layout may set the index before the items; it takes effect once they exist.
    const int kept = m_buttons.empty() ? m_pendingIndex : ItemIndex();
    for (QRadioButton* button : m_buttons)
        delete button;
    m_buttons.clear();
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
        m_group.addButton(button, i);
        m_buttons.push_back(button);
        button->show();
    }
    LayOutButtons();
    SetItemIndex(kept);
    KeepOneTabStop();
}

int RadioGroup::ItemIndex() const
{
    return m_group.checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    if (m_buttons.empty()) {
        m_pendingIndex = index;
        return;
    }
    index = std::clamp(index, -1, static_cast<int>(m_buttons.size()) - 1);
    if (index < 0) {
        // An exclusive group never unchecks its last button by itself.
        m_group.setExclusive(false);
        for (QRadioButton* button : m_buttons)
            button->setChecked(false);
        m_group.setExclusive(true);
        KeepOneTabStop();
        return;
    }
    m_buttons[index]->setChecked(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    LayOutButtons();
}

// The items share the height below the title evenly, as the platform's group does.
void RadioGroup::LayOutButtons()
{
    if (m_buttons.empty())
        return;
    const int top = 16;
    const int rowHeight = std::max(1, (height() - top - 4) / static_cast<int>(m_buttons.size()));
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(8, top + static_cast<int>(i) * rowHeight, width() - 16, rowHeight);
}

}  // namespace platform
