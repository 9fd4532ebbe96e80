#pragma once
// The named character references that HTML defines ("&eacute;", "&szlig;", "&ndash;" and the
// rest of HTML 4's list), as a reader of outside rich text decodes them.
#include <QStringView>

namespace Gui {

// The longest name of the list ("thetasym").
constexpr int kLongestReferenceName = 8;

// The character that `name` (written between '&' and ';', letters in their case) stands for, or 0
// when it names none.
char16_t namedCharacterReference(QStringView name);

}  // namespace Gui
