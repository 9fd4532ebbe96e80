/*
 * Registers the toolkit's types with Qt's meta-type system under names given as strings. A
 * constant at the end calls the start-up function during static initialization, which queues the
 * registration for the application object's constructor. Two separate atomic flags hold the
 * queuing and the registration to one run each.
 */
#include "GuiMetaTypes.h"

#include "About.h"
#include "ComboBoxItemData.h"
#include "Filter.h"
#include "ListModelWithIndex.h"
#include "RangeModel.h"
#include "SliderModel.h"
#include "SortFilterModel.h"
#include "Sorter.h"
#include "Translator.h"

#include "base/BaseMetaTypes.h"
#include "base/BaseQmlTypes.h"

#include <QCoreApplication>
#include <QSortFilterProxyModel>

#include <atomic>

namespace Gui {

void registerGuiMetaTypesStartup() {
    Base::addBaseMetaTypesPreRoutine();
    Base::addBaseQmlTypesPreRoutine();
    static std::atomic<bool> installed{false};
    // The exchange sets the flag and reads its old value in one step, so of two simultaneous
    // callers just one installs the routine.
    if (installed.exchange(true)) return;
    qAddPreRoutine(registerGuiMetaTypes);
}

void registerGuiMetaTypes() {
    // Once per process: the program may run it ahead of its start-up routine.
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return;
    qRegisterMetaType<About>("Gui::About");
    // The filter groups have no meta-object of their own: their names stand for the proxy.
    qRegisterMetaType<QSortFilterProxyModel*>("AdvancedFilters *");
    qRegisterMetaType<QSortFilterProxyModel*>("BasicFilters *");
    qRegisterMetaType<SwitchFilter*>("Gui::Filter *");
    qRegisterMetaType<FilterDescription>("Gui::FilterDescription");
    qRegisterMetaType<ListModelWithIndex*>("Gui::ListModelWithIndex *");
    qRegisterMetaType<RangeModel*>("Gui::RangeSliderModel");
    qRegisterMetaType<SliderModel*>("Gui::SliderModel *");
    qRegisterMetaType<Sorter*>("Gui::Sorter *");
    qRegisterMetaType<SortFilterModel*>("Gui::SortFilterModel *");
    qRegisterMetaType<Translator*>("Gui::Translator *");
    qRegisterMetaType<ComboBoxItemData>("Gui::ComboBoxItemData");
    // Lets a QVariant holding the item convert to a string. Qt refuses a second converter for the
    // same pair of types with a warning, which the flag above prevents.
    QMetaType::registerConverter<ComboBoxItemData, QString>(&ComboBoxItemData::toString);
}

}  // namespace Gui

namespace {
const bool guiMetaTypesInstalled = (Gui::registerGuiMetaTypesStartup(), true);
}
