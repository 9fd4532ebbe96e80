#include "DialogNativeEventFilter.h"

namespace Mvvm {
namespace Qml {

bool DialogNativeEventFilter::nativeEventFilter(const QByteArray&, void*, long*) { return false; }

}  // namespace Qml
}  // namespace Mvvm
