#pragma once
// One entry of a choice list whose shown text differs from the value it stands for. Lists of
// these go into a ListModelWithIndex; the registered converter to QString gives the text.
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Gui {

struct ComboBoxItemData {
    QString text;
    QVariant value;
    QString auxText;
    bool primaryFlag = true;
    bool secondaryFlag = false;

    QString toString() const { return text; }
};

}  // namespace Gui

Q_DECLARE_METATYPE(Gui::ComboBoxItemData)
