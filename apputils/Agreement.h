#pragma once
// The end-user agreement, asked once per agreement name and version: true when the program may
// go on (accepted now or before, or no agreement file beside the program), false when refused.
#include <QString>

namespace AppUtils {

bool checkAgreement(const QString& name, int version);

}  // namespace AppUtils
