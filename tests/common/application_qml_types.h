#pragma once
// The converter's QML module as the window documents import it: the item states and errors
// of `MediaItemViewModel` under "corvane.application". Registered once per process.
#include "MediaItem.h"

#include <QtQml>

namespace tralume::test {

inline void registerApplicationQmlTypes() {
    static const bool done = [] {
        qmlRegisterUncreatableType<ViewModel::MediaItem>("corvane.application", 1, 0, "MediaItemViewModel",
                                                         QStringLiteral("Cant'create MediaItemViewModel!"));
        return true;
    }();
    (void)done;
}

}  // namespace tralume::test
