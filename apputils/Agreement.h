#pragma once
// The end-user agreement, asked once per agreement name and version: true when the program may
// go on (accepted now or before, or no agreement file beside the program), false when refused.
#include <QString>

namespace AppUtils {

// True once the agreement `name` of that version is accepted (asking for it, modally, when the
// program has one beside it and it was not accepted before). False without asking once the
// application has begun to end.
bool checkAgreement(const QString& name, int version);

}  // namespace AppUtils
